// The program's start-up, over the platform pieces a shell provides.
#pragma once

#include "Unit1.h"
#include "shell/Shell.h"

namespace spacelet {

// Everything a shell hands to the start-up.
struct ProgramPlatform {
    AppDevice& App;
    MessageLoop& Loop;
    FormPlatform Form;
    FormLayout Layout;
};

// Creates the application and its window (FormCreate runs inside), runs the message
// loop until the window closes, and returns the exit code, 0.
int RunSpacelet(ProgramPlatform& platform);

} // namespace spacelet
