/*
 * Runs one window over the shell's devices until the message loop returns.
 */
#include "Spacelet.h"

namespace spacelet {

int RunSpacelet(ProgramPlatform& platform) {
    TApplication application(platform.App);
    application.Title = "Spacelet";
    platform.App.SetTitle(application.Title);
    // Declared after application, which its handlers use, so destroyed first.
    TForm1 form(application, platform.Form, platform.Layout);
    platform.Loop.Run(form);
    return 0;
}

} // namespace spacelet
