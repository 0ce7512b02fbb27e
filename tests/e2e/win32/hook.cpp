// The hook DLL (e2ehook.dll): the driver loads it into the program under test for
// what Wine does not allow from another process (reading its window menu) and to
// hear each caption the moment the program sets it.

#include <windows.h>

#include <cstdio>
#include <string>

#include "e2e_messages.h"

using namespace e2e;

namespace {

// One line per item of a window's system menu. Runs inside the program under
// test (the hook DLL): under Wine a menu handle only works in its own process.
std::string sysmenu_report(HWND h) {
    HMENU m = GetSystemMenu(h, FALSE);
    if (!m)
        return "error=no system menu\n";
    int n = GetMenuItemCount(m);
    std::string out = "count=" + std::to_string(n) + "\n";
    for (int i = 0; i < n; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW mi = {};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        mi.dwTypeData = text;
        mi.cch = 255;
        if (!GetMenuItemInfoW(m, i, TRUE, &mi))
            continue;
        char line[128];
        std::snprintf(line, sizeof line,
                      "item=%d id=%u separator=%d disabled=%d checked=%d default=%d text=", i, mi.wID,
                      (mi.fType & MFT_SEPARATOR) ? 1 : 0, (mi.fState & MFS_DISABLED) ? 1 : 0,
                      (mi.fState & MFS_CHECKED) ? 1 : 0, (mi.fState & MFS_DEFAULT) ? 1 : 0);
        out += line + oneline(utf8(text)) + "\n";
    }
    return out;
}

} // namespace

// WH_GETMESSAGE hook: the driver installs it on the target's thread, so this
// runs in that thread when it takes the ask message out of its queue.
extern "C" __attribute__((dllexport)) LRESULT CALLBACK e2e_hook(int code, WPARAM wp, LPARAM lp) {
    static const UINT ask = RegisterWindowMessageW(kAskMessage);
    auto* msg = reinterpret_cast<MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && msg->message == ask) {
        std::string r = sysmenu_report(msg->hwnd);
        COPYDATASTRUCT cds = {kReplyTag, (DWORD)r.size(), r.data()};
        DWORD_PTR res = 0;
        SendMessageTimeoutW((HWND)msg->lParam, WM_COPYDATA, (WPARAM)msg->hwnd, (LPARAM)&cds, SMTO_ABORTIFHUNG,
                            5000, &res);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

// WH_CALLWNDPROCRET hook: after a top-level window of the target has taken a new
// caption, hands it to the driver that follows captions, before the target goes
// on (so even a caption set just before the window is destroyed is seen).
extern "C" __attribute__((dllexport)) LRESULT CALLBACK e2e_caption_hook(int code, WPARAM wp, LPARAM lp) {
    auto* c = reinterpret_cast<CWPRETSTRUCT*>(lp);
    if (code == HC_ACTION && c->message == WM_SETTEXT && !GetParent(c->hwnd)) {
        if (HWND r = FindWindowW(kCaptionClass, nullptr)) {
            wchar_t text[1024] = {};
            GetWindowTextW(c->hwnd, text, 1024);
            std::string t = utf8(text);
            COPYDATASTRUCT cds = {kCaptionTag, (DWORD)t.size(), t.data()};
            DWORD_PTR res = 0;
            SendMessageTimeoutW(r, WM_COPYDATA, (WPARAM)c->hwnd, (LPARAM)&cds, SMTO_ABORTIFHUNG, 2000, &res);
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
