#pragma once

// Each sub-command takes the arguments after its own name and returns the process exit status.
int cmdCheck(int argc, char** argv);
int cmdConvert(int argc, char** argv);
int cmdDump(int argc, char** argv);
int cmdInfo(int argc, char** argv);
int cmdPlay(int argc, char** argv);
int cmdRender(int argc, char** argv);
int cmdRun(int argc, char** argv);
int cmdView(int argc, char** argv);
