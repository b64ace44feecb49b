# Puts the bundled page script into the page template and writes the result as a C++ source: the
# page before and after the place where `fraskel view` writes the glb.
#   cmake -DTEMPLATE=page.html -DSCRIPT=viewer.js -DOUTPUT=viewer_page.cpp -P embed_page.cmake
file(READ "${TEMPLATE}" page)
file(READ "${SCRIPT}" script)

# The script sits inside a <script> element: the HTML parser would end it at "</script" and
# change state at "<!--".
string(TOLOWER "${script}" lower)
foreach(bad "</script" "<!--" "@fraskel_glb@")
    string(FIND "${lower}" "${bad}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${SCRIPT}: the bundled script contains \"${bad}\"")
    endif()
endforeach()

string(FIND "${page}" "@FRASKEL_SCRIPT@" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE}: no @FRASKEL_SCRIPT@ marker")
endif()
string(REPLACE "@FRASKEL_SCRIPT@" "${script}" page "${page}")

string(FIND "${page}" "@FRASKEL_GLB@" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${TEMPLATE}: no @FRASKEL_GLB@ marker")
endif()
string(SUBSTRING "${page}" 0 ${at} head)
math(EXPR after "${at} + 13")
string(SUBSTRING "${page}" ${after} -1 tail)

set(delimiter "fraskel_page")
string(FIND "${page}" ")${delimiter}\"" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the page contains the raw-string delimiter \")${delimiter}\"")
endif()

file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${TEMPLATE} and ${SCRIPT} by embed_page.cmake: do not edit.\n"
    "#include \"view_page.h\"\n\n"
    "const char kViewerPageHead[] = R\"${delimiter}(${head})${delimiter}\";\n"
    "const char kViewerPageTail[] = R\"${delimiter}(${tail})${delimiter}\";\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
