#pragma once
// What `convert` and `view` share: a sequence (or one file) to read, a file to write, how the
// frames become a glb, and a run that Ctrl-C stops with nothing written.

#include "sequence.h"
#include "sequence_glb.h"

#include <cstdio>
#include <string>

struct GlbCommandOptions {
    std::string input, output;
    SequenceOptions sequence;
    bool hasRange = false; // any range or pattern option given
    SequenceGlbOptions glb;
};

// The words that differ between the commands' messages.
struct GlbCommandWords {
    const char* command;   // as in "fraskel NAME: ..."
    const char* inputWord; // as in "one WORD only ('X' is extra)"
    const char* output;    // as in "no output: give -o OUTPUT"
    void (*usage)(std::FILE*);
};

// Returns -1 to go on, else the exit status (0 after --help).
int parseGlbCommandOptions(int argc, char** argv, const GlbCommandWords& words,
                           GlbCommandOptions& o);

// writeSequenceGlb with o.glb, stopped at the next frame by SIGINT; the handler before is put back.
bool writeGlbUntilInterrupted(const Sequence& sequence, const std::string& path,
                              GlbCommandOptions& o, SequenceGlbReport& report,
                              void (*onSkip)(const SkippedFrame&));
