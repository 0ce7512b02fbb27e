// End-to-end test driver: a console program run under Wine in the same
// desktop as the program under test. It looks at and acts on that program the
// way a person would (windows, captions, menus, mouse, keyboard, the screen)
// and prints one fact per line as key=value, so bash can grep it.
//
// Exit status: 0 ok, 1 the thing waited for did not happen, 2 bad usage.
//
// Built with the program's own toolchain (see CMakeLists.txt); hook.cpp is the DLL
// it loads into the program under test for what Wine does not allow from outside.

#include <windows.h>

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

#include "e2e_messages.h"

using namespace e2e;

namespace {

// How long a message to the program's window may take: on a loaded machine Wine's
// round trips are slow, and a check of what the window does must not fail on that.
constexpr UINT kAnswerMs = 10000;

[[noreturn]] void fail(int code, const char* fmt, const std::string& arg = {}) {
    std::fprintf(stderr, "driver: ");
    std::fprintf(stderr, fmt, arg.c_str());
    std::fprintf(stderr, "\n");
    std::fflush(stdout);
    std::exit(code);
}

long long parse_int(const char* s, const char* what) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 0);
    if (errno || end == s || *end)
        fail(2, "bad number for %s", std::string(what) + ": '" + s + "'");
    return v;
}

HWND parse_hwnd_value(const char* s) {
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s, &end, 0);
    if (errno || end == s || *end || v == 0 || v > 0xFFFFFFFFULL)
        fail(2, "bad window handle '%s'", s);
    return (HWND)(ULONG_PTR)v;
}

HWND parse_hwnd(const char* s) {
    HWND h = parse_hwnd_value(s);
    if (!IsWindow(h))
        fail(1, "no such window %s", s);
    return h;
}

std::string hex(ULONG_PTR v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08lX", (unsigned long)v);
    return buf;
}

std::string hwnd_str(HWND h) {
    return hex((ULONG_PTR)h);
}

std::string window_text(HWND h) {
    // For another process's window this reads the text the system keeps (what
    // the title bar and taskbar show) without sending the target a message, so
    // polling does not disturb it and a hung target cannot hang us.
    wchar_t buf[1024] = {};
    GetWindowTextW(h, buf, 1024);
    return utf8(buf);
}

std::string class_name(HWND h) {
    wchar_t buf[256] = {};
    GetClassNameW(h, buf, 256);
    return utf8(buf);
}

void print_rect(const char* key, const RECT& r) {
    std::printf("%s=%ld,%ld,%ld,%ld\n", key, r.left, r.top, r.right, r.bottom);
}

void need(int argc, int n, const char* usage) {
    if (argc != n)
        fail(2, "usage: driver %s", usage);
}

// ---- finding windows -------------------------------------------------------

struct Match {
    std::string cls;    // empty: any class
    std::string prefix; // title must start with this
    bool exact = false; // title must equal prefix
    HWND found = nullptr;
};

BOOL CALLBACK match_proc(HWND h, LPARAM lp) {
    auto* m = reinterpret_cast<Match*>(lp);
    if (!IsWindowVisible(h))
        return TRUE;
    if (!m->cls.empty() && class_name(h) != m->cls)
        return TRUE;
    std::string t = window_text(h);
    if (m->exact ? t != m->prefix : t.compare(0, m->prefix.size(), m->prefix) != 0)
        return TRUE;
    m->found = h;
    return FALSE;
}

// With announce, "tick=T watching" is printed once the first look is done: from
// then on a window that shows is seen, however briefly it stays.
HWND wait_for(Match m, long long timeout_ms, DWORD poll_ms = 20, bool announce = false) {
    ULONGLONG end = GetTickCount64() + (ULONGLONG)timeout_ms;
    for (;;) {
        m.found = nullptr;
        EnumWindows(match_proc, (LPARAM)&m);
        if (announce) {
            std::printf("tick=%llu watching\n", GetTickCount64());
            std::fflush(stdout);
            announce = false;
        }
        if (m.found)
            return m.found;
        if (GetTickCount64() >= end)
            return nullptr;
        Sleep(poll_ms);
    }
}

int cmd_wait_window(int argc, char** argv) {
    need(argc, 5, "wait-window CLASS|- TITLE-PREFIX TIMEOUT_MS");
    Match m;
    if (std::strcmp(argv[2], "-") != 0)
        m.cls = argv[2];
    m.prefix = argv[3];
    HWND h = wait_for(m, parse_int(argv[4], "TIMEOUT_MS"));
    if (!h)
        fail(1, "no visible window matching '%s' appeared", m.cls + "' / '" + m.prefix);
    std::printf("%s\n", hwnd_str(h).c_str());
    return 0;
}

int cmd_wait_gone(int argc, char** argv) {
    need(argc, 4, "wait-gone HWND TIMEOUT_MS");
    HWND h = parse_hwnd_value(argv[2]);
    ULONGLONG start = GetTickCount64();
    ULONGLONG end = start + (ULONGLONG)parse_int(argv[3], "TIMEOUT_MS");
    while (IsWindow(h)) {
        if (GetTickCount64() >= end)
            fail(1, "window %s still exists", argv[2]);
        Sleep(20);
    }
    std::printf("gone_after_ms=%llu\n", GetTickCount64() - start);
    return 0;
}

int cmd_find_dialog(int argc, char** argv) {
    need(argc, 4, "find-dialog TITLE TIMEOUT_MS");
    Match m;
    m.cls = "#32770";
    m.prefix = argv[2];
    m.exact = true;
    HWND h = wait_for(m, parse_int(argv[3], "TIMEOUT_MS"));
    if (!h)
        fail(1, "no dialog titled '%s' appeared", argv[2]);
    std::printf("%s\n", hwnd_str(h).c_str());
    return 0;
}

BOOL CALLBACK list_proc(HWND h, LPARAM) {
    if (!IsWindowVisible(h))
        return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    RECT r;
    GetWindowRect(h, &r);
    std::printf("window=%s pid=%lu rect=%ld,%ld,%ld,%ld class=%s title=%s\n", hwnd_str(h).c_str(), pid,
                r.left, r.top, r.right, r.bottom, class_name(h).c_str(), oneline(window_text(h)).c_str());
    return TRUE;
}

int cmd_windows(int argc, char**) {
    need(argc, 2, "windows");
    EnumWindows(list_proc, 0);
    return 0;
}

// ---- looking at one window -------------------------------------------------

int cmd_caption(int argc, char** argv) {
    need(argc, 3, "caption HWND");
    std::printf("%s\n", oneline(window_text(parse_hwnd(argv[2]))).c_str());
    return 0;
}

// Follows one window's caption: one line per change, with the system tick count
// (the same clock in every process, so the lines of several drivers line up).
// A hook in the target (e2ehook.dll) reports each new caption as it is set, even
// the last one, set just before the window is destroyed; polling covers the time
// before the hook is in place.
struct CaptionWatch {
    HWND h = nullptr;
    std::string last;
    bool first = true;
    void seen(const std::string& text) {
        std::string t = oneline(text);
        if (first || t != last) {
            std::printf("tick=%llu caption=%s\n", GetTickCount64(), t.c_str());
            std::fflush(stdout);
            last = t;
            first = false;
        }
    }
};
CaptionWatch g_watch;

LRESULT CALLBACK caption_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        if (cds->dwData == kCaptionTag && (HWND)wp == g_watch.h)
            g_watch.seen(std::string(static_cast<const char*>(cds->lpData), cds->cbData));
        return TRUE;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

HMODULE hook_dll();

void follow_captions(HWND h, ULONGLONG end) {
    g_watch.h = h;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = caption_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kCaptionClass;
    RegisterClassW(&wc);
    HWND reply =
        CreateWindowExW(0, kCaptionClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    auto proc =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hook_dll(), "e2e_caption_hook")));
    HHOOK hook =
        proc ? SetWindowsHookExW(WH_CALLWNDPROCRET, proc, hook_dll(), GetWindowThreadProcessId(h, nullptr))
             : nullptr;
    if (!hook)
        std::fprintf(stderr, "driver: no caption hook, polling only\n");
    for (;;) {
        if (IsWindow(h)) {
            // A window being destroyed reads as an empty text for a moment, which is no
            // caption it was given: polling keeps only non-empty texts read while the
            // window still lived. A caption really set, empty or not, comes by the hook.
            std::string text = window_text(h);
            if (!text.empty() && IsWindow(h))
                g_watch.seen(text);
        }
        ULONGLONG now = GetTickCount64();
        if (!IsWindow(h)) {
            std::printf("tick=%llu gone\n", now);
            break;
        }
        if (now >= end) {
            std::printf("tick=%llu timeout\n", now);
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
    if (hook)
        UnhookWindowsHookEx(hook);
    DestroyWindow(reply);
}

int cmd_watch_captions(int argc, char** argv) {
    need(argc, 4, "watch-captions HWND MS");
    HWND h = parse_hwnd(argv[2]);
    follow_captions(h, GetTickCount64() + (ULONGLONG)parse_int(argv[3], "MS"));
    return 0;
}

// watch-window TITLE-PREFIX WAIT_MS MS [CLASS]: waits for a visible top-level window
// whose title starts with the prefix, and of the class CLASS if given ("tick=T
// watching" once it looks, then the moment it is shown: "tick=T shown=HWND"),
// then follows its caption as watch-captions does, for at most MS. Its first
// caption line is the one it showed with.
int cmd_watch_window(int argc, char** argv) {
    if (argc != 5 && argc != 6)
        need(argc, 5, "watch-window TITLE-PREFIX WAIT_MS MS [CLASS]");
    Match m;
    m.prefix = argv[2];
    if (argc == 6)
        m.cls = argv[5];
    ULONGLONG limit = (ULONGLONG)parse_int(argv[4], "MS");
    HWND h = wait_for(m, parse_int(argv[3], "WAIT_MS"), 5, true);
    if (!h)
        fail(1, "no visible window titled '%s...' appeared", m.prefix);
    std::printf("tick=%llu shown=%s\n", GetTickCount64(), hwnd_str(h).c_str());
    std::fflush(stdout);
    follow_captions(h, GetTickCount64() + limit);
    return 0;
}

int cmd_tick(int argc, char**) {
    need(argc, 2, "tick");
    std::printf("tick=%llu\n", GetTickCount64());
    return 0;
}

int cmd_info(int argc, char** argv) {
    need(argc, 3, "info HWND");
    HWND h = parse_hwnd(argv[2]);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    POINT origin = {0, 0};
    ClientToScreen(h, &origin);
    LONG style = GetWindowLongW(h, GWL_STYLE);
    LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(h, &pid);
    std::printf("hwnd=%s\n", hwnd_str(h).c_str());
    std::printf("pid=%lu\ntid=%lu\n", pid, tid);
    std::printf("class=%s\n", class_name(h).c_str());
    std::printf("title=%s\n", oneline(window_text(h)).c_str());
    print_rect("window_rect", wr);
    std::printf("window_size=%ldx%ld\n", wr.right - wr.left, wr.bottom - wr.top);
    std::printf("client_size=%ldx%ld\n", cr.right, cr.bottom);
    std::printf("client_origin=%ld,%ld\n", origin.x, origin.y);
    std::printf("style=%s\n", hex((DWORD)style).c_str());
    std::printf("exstyle=%s\n", hex((DWORD)ex).c_str());
    std::printf("visible=%d\n", IsWindowVisible(h) ? 1 : 0);
    std::printf("minimized=%d\n", IsIconic(h) ? 1 : 0);
    std::printf("enabled=%d\n", IsWindowEnabled(h) ? 1 : 0);
    std::printf("topmost=%d\n", (ex & WS_EX_TOPMOST) ? 1 : 0);
    std::printf("toolwindow=%d\n", (ex & WS_EX_TOOLWINDOW) ? 1 : 0);
    std::printf("foreground=%d\n", GetForegroundWindow() == h ? 1 : 0);
    HWND owner = GetWindow(h, GW_OWNER);
    std::printf("owner=%s\n", hwnd_str(owner).c_str());
    if (owner) {
        std::printf("owner_class=%s\n", class_name(owner).c_str());
        std::printf("owner_exstyle=%s\n", hex((DWORD)GetWindowLongW(owner, GWL_EXSTYLE)).c_str());
        std::printf("owner_title=%s\n", oneline(window_text(owner)).c_str());
        std::printf("owner_visible=%d\n", IsWindowVisible(owner) ? 1 : 0);
    }
    std::printf("parent=%s\n", hwnd_str(GetAncestor(h, GA_PARENT)).c_str());
    if (ex & WS_EX_LAYERED) {
        COLORREF key = 0;
        BYTE alpha = 0;
        DWORD flags = 0;
        if (GetLayeredWindowAttributes(h, &key, &alpha, &flags))
            std::printf("layered=1\nlayered_alpha=%u\nlayered_key=%s\nlayered_flags=%s\n", alpha,
                        hex(key).c_str(), hex(flags).c_str());
        else
            std::printf("layered=1\nlayered_attributes=none\n");
    } else {
        std::printf("layered=0\n");
    }
    return 0;
}

BOOL CALLBACK child_proc(HWND h, LPARAM) {
    RECT r;
    GetWindowRect(h, &r);
    std::printf("child=%s id=%ld class=%s visible=%d rect=%ld,%ld,%ld,%ld text=%s\n", hwnd_str(h).c_str(),
                (long)GetDlgCtrlID(h), class_name(h).c_str(), IsWindowVisible(h) ? 1 : 0, r.left, r.top,
                r.right, r.bottom, oneline(window_text(h)).c_str());
    return TRUE;
}

int cmd_children(int argc, char** argv) {
    need(argc, 3, "children HWND");
    EnumChildWindows(parse_hwnd(argv[2]), child_proc, 0);
    return 0;
}

BOOL CALLBACK dialog_proc(HWND h, LPARAM) {
    std::string cls = class_name(h);
    const char* kind = nullptr;
    if (cls == "Static" || cls == "STATIC")
        kind = "static";
    else if (cls == "Button" || cls == "BUTTON")
        kind = "button";
    if (!kind || !IsWindowVisible(h))
        return TRUE;
    std::string t = window_text(h);
    if (t.empty() && std::strcmp(kind, "static") == 0)
        return TRUE; // icon holders
    std::printf("%s=%s\n", kind, oneline(t).c_str());
    return TRUE;
}

int cmd_dialog_text(int argc, char** argv) {
    need(argc, 3, "dialog-text HWND");
    HWND h = parse_hwnd(argv[2]);
    std::printf("title=%s\n", oneline(window_text(h)).c_str());
    EnumChildWindows(h, dialog_proc, 0);
    return 0;
}

std::string g_reply;
bool g_replied = false;

LRESULT CALLBACK reply_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        if (cds->dwData == kReplyTag) {
            g_reply.assign(static_cast<const char*>(cds->lpData), cds->cbData);
            g_replied = true;
        }
        return TRUE;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// GetSystemMenu on another process's window fails under Wine, so the listing
// is made inside the target by e2ehook.dll (next to driver.exe). The DLL
// stays loaded in the target afterwards.
HMODULE hook_dll() {
    static HMODULE mod = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dll = path;
        dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"e2ehook.dll";
        HMODULE m = LoadLibraryW(dll.c_str());
        if (!m)
            fail(1, "cannot load %s", utf8(dll));
        return m;
    }();
    return mod;
}

int cmd_sysmenu(int argc, char** argv) {
    need(argc, 3, "sysmenu HWND");
    HWND target = parse_hwnd(argv[2]);
    HMODULE mod = hook_dll();
    auto proc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(mod, "e2e_hook")));
    if (!proc)
        fail(1, "e2ehook.dll has no e2e_hook");

    WNDCLASSW wc = {};
    wc.lpfnWndProc = reply_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SpaceletE2EReply";
    RegisterClassW(&wc);
    HWND reply = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    if (!reply)
        fail(1, "cannot create the reply window");

    DWORD tid = GetWindowThreadProcessId(target, nullptr);
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, proc, mod, tid);
    if (!hook)
        fail(1, "SetWindowsHookEx failed for %s", argv[2]);
    PostMessageW(target, RegisterWindowMessageW(kAskMessage), 0, (LPARAM)reply);
    ULONGLONG end = GetTickCount64() + 5000;
    while (!g_replied && GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
    }
    UnhookWindowsHookEx(hook);
    DestroyWindow(reply);
    if (!g_replied)
        fail(1, "no answer from the thread of window %s", argv[2]);
    std::fwrite(g_reply.data(), 1, g_reply.size(), stdout);
    return g_reply.rfind("error=", 0) == 0 ? 1 : 0;
}

// ---- acting on a window ----------------------------------------------------

// syscommand HWND ID [posted|sent|move-loop]: WM_SYSCOMMAND ID, as the window menu
// gives it. posted (the default) returns at once; sent returns once the window has
// handled it; move-loop posts it and returns once the window's thread is in a move
// or size loop, so that arrow keys pressed next go to that loop.
int cmd_syscommand(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        fail(2, "usage: driver syscommand HWND ID [posted|sent|move-loop]");
    HWND h = parse_hwnd(argv[2]);
    const WPARAM id = (WPARAM)parse_int(argv[3], "ID");
    const std::string how = argc > 4 ? argv[4] : "posted";
    ULONGLONG posted = GetTickCount64();
    if (how == "sent") {
        DWORD_PTR res = 0;
        if (!SendMessageTimeoutW(h, WM_SYSCOMMAND, id, 0, SMTO_NORMAL, kAnswerMs, &res))
            fail(1, "window %s does not answer", argv[2]);
    } else if (how == "posted" || how == "move-loop") {
        if (!PostMessageW(h, WM_SYSCOMMAND, id, 0))
            fail(1, "PostMessage failed for %s", argv[2]);
    } else {
        fail(2, "syscommand: posted, sent or move-loop, not '%s'", how);
    }
    if (how == "move-loop") {
        const DWORD thread = GetWindowThreadProcessId(h, nullptr);
        const ULONGLONG end = posted + kAnswerMs;
        for (;;) {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            if (GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE))
                break;
            if (GetTickCount64() >= end)
                fail(1, "window %s started no move loop", argv[2]);
            Sleep(10);
        }
    }
    std::printf("tick=%llu\nposted=1\n", posted);
    return 0;
}

int cmd_close(int argc, char** argv) {
    need(argc, 3, "close HWND");
    HWND h = parse_hwnd(argv[2]);
    if (!PostMessageW(h, WM_CLOSE, 0, 0))
        fail(1, "PostMessage failed for %s", argv[2]);
    std::printf("posted=1\n");
    return 0;
}

int cmd_foreground(int argc, char** argv) {
    need(argc, 3, "foreground HWND");
    HWND h = parse_hwnd(argv[2]);
    BOOL ok = SetForegroundWindow(h);
    Sleep(100);
    std::printf("set=%d\nforeground=%d\n", ok ? 1 : 0, GetForegroundWindow() == h ? 1 : 0);
    return 0;
}

// Real input: SendInput goes through the same queue as the hardware, so the
// target sees hit-testing, activation, WM_LBUTTONDOWN/UP and WM_LBUTTONDBLCLK
// exactly as from a mouse.
void mouse_to(int x, int y) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    int w = GetSystemMetrics(SM_CXSCREEN), hgt = GetSystemMetrics(SM_CYSCREEN);
    // Rounded up: the system maps back with truncation.
    in.mi.dx = (LONG)((x * 65536LL + w - 1) / w);
    in.mi.dy = (LONG)((y * 65536LL + hgt - 1) / hgt);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Wine drops the first move in a fresh desktop, and the cursor follows a move
    // only once it is taken from the queue: repeat until the cursor is there.
    for (int i = 0; i < 100; ++i) {
        SendInput(1, &in, sizeof in);
        for (int j = 0; j < 5; ++j) {
            Sleep(2);
            POINT p;
            if (GetCursorPos(&p) && p.x == x && p.y == y)
                return;
        }
    }
    fail(1, "the cursor does not go to %s", std::to_string(x) + "," + std::to_string(y));
}

void mouse_button(DWORD flag) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flag;
    SendInput(1, &in, sizeof in);
}

int click(int argc, char** argv, int times, bool right) {
    if (argc != 4)
        fail(2, "usage: driver click|dblclick|rclick X Y");
    int x = (int)parse_int(argv[2], "X"), y = (int)parse_int(argv[3], "Y");
    // Arrive with a move onto the point, as a hand does; the target's idea of
    // what is under the cursor comes from the moves.
    mouse_to(x + 1, y);
    Sleep(50);
    mouse_to(x, y);
    Sleep(100);
    HWND under = WindowFromPoint(POINT{x, y});
    // The tick printed is that of the first press, before the target can act on it.
    ULONGLONG pressed = GetTickCount64();
    for (int i = 0; i < times; ++i) {
        mouse_button(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
        Sleep(10);
        mouse_button(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
        Sleep(times > 1 ? 30 : 10);
    }
    POINT p;
    GetCursorPos(&p);
    std::printf("tick=%llu\ncursor=%ld,%ld\nunder=%s\n", pressed, p.x, p.y, hwnd_str(under).c_str());
    return 0;
}

struct KeyName {
    const char* name;
    WORD vk;
};
const KeyName key_names[] = {
    {"alt", VK_MENU},      {"ctrl", VK_CONTROL}, {"shift", VK_SHIFT},   {"enter", VK_RETURN},
    {"return", VK_RETURN}, {"esc", VK_ESCAPE},   {"escape", VK_ESCAPE}, {"space", VK_SPACE},
    {"tab", VK_TAB},       {"f4", VK_F4},        {"up", VK_UP},         {"down", VK_DOWN},
    {"left", VK_LEFT},     {"right", VK_RIGHT},  {"apps", VK_APPS},     {"f10", VK_F10},
};

WORD parse_vk(const char* s) {
    for (const auto& k : key_names)
        if (_stricmp(s, k.name) == 0)
            return k.vk;
    if (std::strlen(s) == 1 && std::isalnum((unsigned char)s[0]))
        return (WORD)std::toupper(s[0]);
    long long v = parse_int(s, "VK");
    if (v <= 0 || v > 254)
        fail(2, "virtual key out of range: '%s'", s);
    return (WORD)v;
}

// key VK [VK...]: press all in order, release in reverse (key alt f4 = Alt+F4).
int cmd_key(int argc, char** argv) {
    if (argc < 3)
        fail(2, "usage: driver key VK [VK...]");
    std::vector<WORD> vks;
    for (int i = 2; i < argc; ++i)
        vks.push_back(parse_vk(argv[i]));
    std::vector<INPUT> ins;
    for (WORD vk : vks) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = (WORD)MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
        ins.push_back(in);
    }
    for (auto it = vks.rbegin(); it != vks.rend(); ++it) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *it;
        in.ki.wScan = (WORD)MapVirtualKeyW(*it, MAPVK_VK_TO_VSC);
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        ins.push_back(in);
    }
    ULONGLONG pressed = GetTickCount64();
    UINT sent = SendInput((UINT)ins.size(), ins.data(), sizeof(INPUT));
    std::printf("tick=%llu\nsent=%u\nforeground=%s\n", pressed, sent,
                hwnd_str(GetForegroundWindow()).c_str());
    return sent == ins.size() ? 0 : 1;
}

// ---- the screen ------------------------------------------------------------

struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned> px; // 0xRRGGBB, top row first
    unsigned at(int x, int y) const { return px[(size_t)y * w + x]; }
};

Shot grab(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        fail(2, "bad area size");
    Shot s;
    s.w = w;
    s.h = h;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib)
        fail(1, "CreateDIBSection failed");
    HGDIOBJ old = SelectObject(mem, dib);
    BOOL ok = BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const unsigned*>(bits);
    s.px.assign(p, p + (size_t)w * h);
    for (auto& v : s.px)
        v &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    if (!ok)
        fail(1, "BitBlt from the screen failed");
    return s;
}

int cmd_capture(int argc, char** argv) {
    need(argc, 7, "capture X Y W H OUT.bmp");
    int x = (int)parse_int(argv[2], "X"), y = (int)parse_int(argv[3], "Y");
    int w = (int)parse_int(argv[4], "W"), h = (int)parse_int(argv[5], "H");
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        fail(2, "bad capture size");
    const Shot shot = grab(x, y, w, h);
    // A 24-bit BMP, rows bottom-up as BMP files store them.
    DWORD stride = ((DWORD)w * 3 + 3) & ~3u;
    DWORD size = stride * (DWORD)h;
    std::vector<unsigned char> rows(size, 0);
    for (int row = 0; row < h; ++row) {
        unsigned char* out = rows.data() + (size_t)(h - 1 - row) * stride;
        for (int col = 0; col < w; ++col) {
            unsigned v = shot.at(col, row);
            out[col * 3] = (unsigned char)(v & 0xFF);
            out[col * 3 + 1] = (unsigned char)((v >> 8) & 0xFF);
            out[col * 3 + 2] = (unsigned char)((v >> 16) & 0xFF);
        }
    }
    BITMAPINFOHEADER ih = {};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = size;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + size;
    std::wstring path = wide(argv[6]);
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        fail(1, "cannot write '%s'", argv[6]);
    bool written = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&ih, sizeof ih, 1, f) == 1 &&
                   std::fwrite(rows.data(), 1, size, f) == size;
    written = (std::fclose(f) == 0) && written;
    if (!written)
        fail(1, "short write to '%s'", argv[6]);
    std::printf("captured=%dx%d\n", w, h);
    return 0;
}

int cmd_pixel(int argc, char** argv) {
    need(argc, 4, "pixel X Y");
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, (int)parse_int(argv[2], "X"), (int)parse_int(argv[3], "Y"));
    ReleaseDC(nullptr, screen);
    if (c == CLR_INVALID)
        fail(1, "pixel outside the screen");
    std::printf("rgb=%02X%02X%02X\n", GetRValue(c), GetGValue(c), GetBValue(c));
    return 0;
}

void print_tray(const char* key, HWND h) {
    std::printf("%s=%s\n", key, hwnd_str(h).c_str());
    if (!h)
        return;
    RECT r;
    GetWindowRect(h, &r);
    std::string k = key;
    print_rect((k + "_rect").c_str(), r);
    std::printf("%s_visible=%d\n", key, IsWindowVisible(h) ? 1 : 0);
}

int cmd_taskbar(int argc, char**) {
    need(argc, 2, "taskbar");
    print_tray("tray_empty_title", FindWindowA("Shell_TrayWnd", ""));
    print_tray("tray_any_title", FindWindowA("Shell_TrayWnd", nullptr));
    APPBARDATA ab = {};
    ab.cbSize = sizeof ab;
    UINT_PTR state = SHAppBarMessage(ABM_GETTASKBARPOS, &ab);
    std::printf("appbar_ok=%d\n", state ? 1 : 0);
    if (state)
        print_rect("appbar_rect", ab.rc);
    wchar_t desk[256] = {};
    GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desk, sizeof desk, nullptr);
    std::printf("desktop=%s\n", utf8(desk).c_str());
    std::printf("screen=%dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    RECT wa;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0))
        print_rect("workarea", wa);
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExA(&v))
#pragma GCC diagnostic pop
        std::printf("version=%lu.%lu.%lu\nplatform=%lu\n", v.dwMajorVersion, v.dwMinorVersion,
                    v.dwBuildNumber, v.dwPlatformId);
    return 0;
}

// ---- processes -------------------------------------------------------------

DWORD parse_pid(const char* s) {
    // A window handle or a process id; "0x..." is taken as a window.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        DWORD pid = 0;
        GetWindowThreadProcessId(parse_hwnd(s), &pid);
        return pid;
    }
    long long v = parse_int(s, "PID");
    if (v <= 0 || v > 0xFFFFFFFFLL)
        fail(2, "bad process id '%s'", s);
    return (DWORD)v;
}

int cmd_modules(int argc, char** argv) {
    need(argc, 3, "modules PID|HWND");
    DWORD pid = parse_pid(argv[2]);
    std::printf("pid=%lu\n", pid);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap != INVALID_HANDLE_VALUE) {
        MODULEENTRY32W me = {};
        me.dwSize = sizeof me;
        for (BOOL ok = Module32FirstW(snap, &me); ok; ok = Module32NextW(snap, &me))
            std::printf("module=%s path=%s\n", utf8(me.szModule).c_str(), utf8(me.szExePath).c_str());
        CloseHandle(snap);
        return 0;
    }
    // Fallback when the snapshot is refused.
    HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!p)
        fail(1, "cannot open process %s", std::to_string(pid));
    HMODULE mods[1024];
    DWORD need_bytes = 0;
    if (!EnumProcessModules(p, mods, sizeof mods, &need_bytes))
        fail(1, "cannot list modules");
    for (DWORD i = 0; i < need_bytes / sizeof(HMODULE) && i < 1024; ++i) {
        wchar_t name[MAX_PATH] = {}, path[MAX_PATH] = {};
        GetModuleBaseNameW(p, mods[i], name, MAX_PATH);
        GetModuleFileNameExW(p, mods[i], path, MAX_PATH);
        std::printf("module=%s path=%s\n", utf8(name).c_str(), utf8(path).c_str());
    }
    CloseHandle(p);
    return 0;
}

// processes NAME: the running processes whose executable is named NAME (case
// ignored), one "process=PID parent=PID" line each; status 1 when there are none.
int cmd_processes(int argc, char** argv) {
    need(argc, 3, "processes NAME");
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        fail(2, "cannot list the processes");
    int found = 0;
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe))
        if (lstrcmpiA(pe.szExeFile, argv[2]) == 0) {
            std::printf("process=%lu parent=%lu\n", pe.th32ProcessID, pe.th32ParentProcessID);
            ++found;
        }
    CloseHandle(snap);
    return found > 0 ? 0 : 1;
}

// kill PID: ends the process as the task manager would (TerminateProcess).
int cmd_kill(int argc, char** argv) {
    need(argc, 3, "kill PID");
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, parse_pid(argv[2]));
    if (!p || !TerminateProcess(p, 1))
        fail(1, "cannot end process %s", argv[2]);
    CloseHandle(p);
    return 0;
}

int cmd_cwd(int argc, char**) {
    need(argc, 2, "cwd");
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    ULARGE_INTEGER avail, total, free_all;
    std::printf("cwd=%s\n", utf8(dir).c_str());
    if (GetDiskFreeSpaceExA(nullptr, &avail, &total, &free_all))
        std::printf("free_bytes=%llu\ntotal_bytes=%llu\n", avail.QuadPart, total.QuadPart);
    return 0;
}

// ---- starting programs -----------------------------------------------------

// run TIMEOUT_MS CMDLINE: starts a program with exactly this command line (quotes
// and all, as a shell or Explorer would pass it) in the driver's current folder,
// waits for it and prints its whole exit code. A program still running after
// TIMEOUT_MS is ended, and the driver fails. The command line is taken in UTF-16, as
// Wine got it, so that a path outside the code page reaches the program whole.
int cmd_run(int argc, char** argv) {
    need(argc, 4, "run TIMEOUT_MS CMDLINE");
    long long timeout = parse_int(argv[2], "TIMEOUT_MS");
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    if (!wargv || wargc != argc)
        fail(2, "cannot read the command line in UTF-16");
    std::wstring cmdline = wargv[3];
    LocalFree(wargv);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        fail(1, "cannot start '%s'",
             std::string(argv[3]) + "' (error " + std::to_string(GetLastError()) + ")");
    std::printf("tick=%llu pid=%lu\n", GetTickCount64(), pi.dwProcessId);
    std::fflush(stdout);
    CloseHandle(pi.hThread);
    DWORD waited = WaitForSingleObject(pi.hProcess, (DWORD)timeout);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 0xDEAD);
        std::printf("tick=%llu timeout\n", GetTickCount64());
        CloseHandle(pi.hProcess);
        return 1;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    std::printf("tick=%llu exit_code=%lu\n", GetTickCount64(), code);
    return 0;
}

// hold-pipes PREFIX FIRST LAST STEP SERIALS MS: takes the pipe names PREFIX<n>-<s>
// for n = FIRST, FIRST+STEP, .. LAST and s = 1 .. SERIALS, as a process that got
// there first would, and holds them for MS ("held=N" once they are taken).
int cmd_hold_pipes(int argc, char** argv) {
    need(argc, 8, "hold-pipes PREFIX FIRST LAST STEP SERIALS MS");
    long long first = parse_int(argv[3], "FIRST"), last = parse_int(argv[4], "LAST");
    long long step = parse_int(argv[5], "STEP"), serials = parse_int(argv[6], "SERIALS");
    if (step <= 0 || serials <= 0)
        fail(2, "STEP and SERIALS must be positive");
    std::vector<HANDLE> held;
    for (long long n = first; n <= last; n += step)
        for (long long k = 1; k <= serials; ++k) {
            std::string name =
                std::string("\\\\.\\pipe\\") + argv[2] + std::to_string(n) + "-" + std::to_string(k);
            HANDLE h = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64,
                                        64, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE)
                held.push_back(h);
        }
    std::printf("held=%zu\n", held.size());
    std::fflush(stdout);
    Sleep((DWORD)parse_int(argv[7], "MS"));
    for (HANDLE h : held)
        CloseHandle(h);
    return 0;
}

// loadlib NAME: what LoadLibraryA makes of NAME in this process, i.e. which file
// a program in the driver's folder gets for it, and what that file answers to the
// desktop question it exports, if any.
int cmd_loadlib(int argc, char** argv) {
    need(argc, 3, "loadlib NAME");
    HMODULE m = LoadLibraryA(argv[2]);
    if (!m) {
        std::printf("loaded=0\nerror=%lu\n", GetLastError());
        return 1;
    }
    char path[MAX_PATH] = {};
    GetModuleFileNameA(m, path, MAX_PATH);
    std::printf("loaded=1\npath=%s\n", path);
    using ThemeFn = BOOL(WINAPI*)();
    using DwmFn = HRESULT(WINAPI*)(BOOL*);
    if (auto f = reinterpret_cast<ThemeFn>(reinterpret_cast<void*>(GetProcAddress(m, "IsThemeActive"))))
        std::printf("theme_active=%d\n", f() ? 1 : 0);
    if (auto f =
            reinterpret_cast<DwmFn>(reinterpret_cast<void*>(GetProcAddress(m, "DwmIsCompositionEnabled")))) {
        BOOL on = FALSE;
        f(&on);
        std::printf("composition=%d\n", on ? 1 : 0);
    }
    return 0;
}

// What the desktop answers to the questions the placement depends on, asked of the
// system's own DLLs, and the system colours the window is drawn with.
int cmd_desktop(int argc, char**) {
    need(argc, 2, "desktop");
    char sys[MAX_PATH] = {};
    GetSystemDirectoryA(sys, MAX_PATH);
    std::string dir = sys;
    int theme = -1, composition = -1;
    if (HMODULE m = LoadLibraryA((dir + "\\uxtheme.dll").c_str())) {
        using Fn = BOOL(WINAPI*)();
        if (auto f = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, "IsThemeActive"))))
            theme = f() ? 1 : 0;
        FreeLibrary(m);
    }
    if (HMODULE m = LoadLibraryA((dir + "\\dwmapi.dll").c_str())) {
        using Fn = HRESULT(WINAPI*)(BOOL*);
        if (auto f =
                reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, "DwmIsCompositionEnabled")))) {
            BOOL on = FALSE;
            f(&on);
            composition = on ? 1 : 0;
        }
        FreeLibrary(m);
    }
    std::printf("theme_active=%d\ncomposition=%d\n", theme, composition);
    auto colour = [](const char* key, int index) {
        COLORREF c = GetSysColor(index);
        std::printf("%s=%02X%02X%02X\n", key, GetRValue(c), GetGValue(c), GetBValue(c));
    };
    colour("btnface", COLOR_BTNFACE);
    colour("btnhighlight", COLOR_BTNHIGHLIGHT);
    HDC screen = GetDC(nullptr);
    std::printf("dpi=%d\n", GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return 0;
}

// The hit-test code of window H at screen point (X, Y).
long long hit_code(HWND h, int x, int y, const char* name) {
    DWORD_PTR res = 0;
    if (!SendMessageTimeoutW(h, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_NORMAL, kAnswerMs, &res))
        fail(1, "window %s does not answer", name);
    return (long long)(LRESULT)res;
}

// From V, where HOLDS does, moves in steps of STEP while it holds a step on, then
// point by point: the last V at which it holds.
template <typename Holds> int reach(int v, int step, Holds holds) {
    while (holds(v + step))
        v += step;
    const int unit = step > 0 ? 1 : -1;
    while (holds(v + unit))
        v += unit;
    return v;
}

// hit HWND CODE: a screen point of the window where it answers WM_NCHITTEST with
// CODE (2 caption, 20 close box, 1 client), searched from the top-right corner,
// so a test clicks where a person would see that part: the middle of the first
// such stretch found. Each question is a round trip to the program, slow on a
// loaded machine, so the search looks at every other row and every fourth column,
// and then finds the stretch's ends.
int cmd_hit(int argc, char** argv) {
    need(argc, 4, "hit HWND CODE");
    HWND h = parse_hwnd(argv[2]);
    const long long code = parse_int(argv[3], "CODE");
    RECT r;
    GetWindowRect(h, &r);
    auto is = [&](int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom && hit_code(h, x, y, argv[2]) == code;
    };
    for (int y = r.top; y < r.bottom; y += 2)
        for (int x = r.right - 1; x >= r.left; x -= 4) {
            if (!is(x, y))
                continue;
            auto across = [&](int v) { return is(v, y); };
            int mid = (reach(x, -8, across) + reach(x, 1, across)) / 2;
            if (!is(mid, y))
                mid = x;
            auto down = [&](int v) { return is(mid, v); };
            std::printf("x=%d\ny=%d\n", mid, (reach(y, -1, down) + reach(y, 4, down)) / 2);
            return 0;
        }
    fail(1, "no point of window %s answers that hit-test code", argv[2]);
}

// drag X1 Y1 X2 Y2: left button down at the first point, moved there in small
// steps, released at the second, as a hand on a mouse does.
int cmd_drag(int argc, char** argv) {
    need(argc, 6, "drag X1 Y1 X2 Y2");
    int x1 = (int)parse_int(argv[2], "X1"), y1 = (int)parse_int(argv[3], "Y1");
    int x2 = (int)parse_int(argv[4], "X2"), y2 = (int)parse_int(argv[5], "Y2");
    // Slow enough for the target to take the press before the moves come (the
    // system's move loop starts only once it has seen the button down).
    mouse_to(x1 + 1, y1);
    Sleep(100);
    mouse_to(x1, y1);
    Sleep(200);
    mouse_button(MOUSEEVENTF_LEFTDOWN);
    Sleep(400);
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        mouse_to(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        Sleep(40);
    }
    Sleep(400);
    mouse_button(MOUSEEVENTF_LEFTUP);
    Sleep(300);
    POINT p;
    GetCursorPos(&p);
    std::printf("cursor=%ld,%ld\n", p.x, p.y);
    return 0;
}

// press X Y [DX DY]: the left button down at (X,Y), after a move onto it, then the
// cursor moved by (DX,DY) in small steps; the button stays down until "release", so
// a drag can be held for as long as a test needs.
int cmd_press(int argc, char** argv) {
    if (argc != 4 && argc != 6)
        fail(2, "usage: driver press X Y [DX DY]");
    int x = (int)parse_int(argv[2], "X"), y = (int)parse_int(argv[3], "Y");
    int dx = argc == 6 ? (int)parse_int(argv[4], "DX") : 0,
        dy = argc == 6 ? (int)parse_int(argv[5], "DY") : 0;
    mouse_to(x + 1, y);
    Sleep(100);
    mouse_to(x, y);
    Sleep(200);
    ULONGLONG pressed = GetTickCount64();
    mouse_button(MOUSEEVENTF_LEFTDOWN);
    Sleep(400);
    const int steps = 10;
    for (int i = 1; i <= steps && (dx != 0 || dy != 0); ++i) {
        mouse_to(x + dx * i / steps, y + dy * i / steps);
        Sleep(40);
    }
    std::printf("tick=%llu\n", pressed);
    return 0;
}

int cmd_release(int argc, char**) {
    need(argc, 2, "release");
    mouse_button(MOUSEEVENTF_LEFTUP);
    std::printf("tick=%llu\n", GetTickCount64());
    return 0;
}

// Screen pixels, read in one BitBlt so a repaint cannot tear them.
// runs X Y DX DY N: the colours of N screen pixels from (X,Y) in steps of (DX,DY),
// as runs "run=OFFSET+LENGTH RRGGBB".
int cmd_runs(int argc, char** argv) {
    need(argc, 7, "runs X Y DX DY N");
    int x = (int)parse_int(argv[2], "X"), y = (int)parse_int(argv[3], "Y");
    int dx = (int)parse_int(argv[4], "DX"), dy = (int)parse_int(argv[5], "DY");
    int n = (int)parse_int(argv[6], "N");
    if (n <= 0 || (dx == 0 && dy == 0) || dx < -1 || dx > 1 || dy < -1 || dy > 1)
        fail(2, "bad walk");
    int x0 = std::min(x, x + dx * (n - 1)), y0 = std::min(y, y + dy * (n - 1));
    Shot s = grab(x0, y0, std::abs(dx) * (n - 1) + 1, std::abs(dy) * (n - 1) + 1);
    int start = 0;
    unsigned cur = s.at(x - x0, y - y0);
    for (int i = 1; i <= n; ++i) {
        unsigned c = i < n ? s.at(x + dx * i - x0, y + dy * i - y0) : ~0u;
        if (c != cur) {
            std::printf("run=%d+%d %06X\n", start, i - start, cur);
            start = i;
            cur = c;
        }
    }
    return 0;
}

// colours X Y W H: how many pixels of each colour the area holds, most first, and
// the box they lie in ("box=LEFT,TOP,RIGHT,BOTTOM" relative to X,Y, inclusive).
int cmd_colours(int argc, char** argv) {
    need(argc, 6, "colours X Y W H");
    Shot s = grab((int)parse_int(argv[2], "X"), (int)parse_int(argv[3], "Y"), (int)parse_int(argv[4], "W"),
                  (int)parse_int(argv[5], "H"));
    struct Seen {
        unsigned c;
        int count, x0, y0, x1, y1;
    };
    std::vector<Seen> seen;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            unsigned c = s.at(x, y);
            auto it = std::find_if(seen.begin(), seen.end(), [c](const Seen& e) { return e.c == c; });
            if (it == seen.end()) {
                seen.push_back({c, 1, x, y, x, y});
                continue;
            }
            ++it->count;
            it->x0 = std::min(it->x0, x);
            it->y0 = std::min(it->y0, y);
            it->x1 = std::max(it->x1, x);
            it->y1 = std::max(it->y1, y);
        }
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Seen& a, const Seen& b) { return a.count > b.count; });
    for (const auto& e : seen)
        std::printf("colour=%06X count=%d box=%d,%d,%d,%d\n", e.c, e.count, e.x0, e.y0, e.x1, e.y1);
    return 0;
}

struct Command {
    const char* name;
    int (*run)(int, char**);
};

int cmd_click(int c, char** v) {
    return click(c, v, 1, false);
}
int cmd_dblclick(int c, char** v) {
    return click(c, v, 2, false);
}
int cmd_rclick(int c, char** v) {
    return click(c, v, 1, true);
}

const Command commands[] = {
    {"wait-window", cmd_wait_window},
    {"wait-gone", cmd_wait_gone},
    {"find-dialog", cmd_find_dialog},
    {"windows", cmd_windows},
    {"caption", cmd_caption},
    {"watch-captions", cmd_watch_captions},
    {"info", cmd_info},
    {"children", cmd_children},
    {"dialog-text", cmd_dialog_text},
    {"sysmenu", cmd_sysmenu},
    {"syscommand", cmd_syscommand},
    {"close", cmd_close},
    {"foreground", cmd_foreground},
    {"click", cmd_click},
    {"dblclick", cmd_dblclick},
    {"rclick", cmd_rclick},
    {"key", cmd_key},
    {"capture", cmd_capture},
    {"pixel", cmd_pixel},
    {"taskbar", cmd_taskbar},
    {"modules", cmd_modules},
    {"cwd", cmd_cwd},
    {"processes", cmd_processes},
    {"kill", cmd_kill},
    {"watch-window", cmd_watch_window},
    {"tick", cmd_tick},
    {"run", cmd_run},
    {"hold-pipes", cmd_hold_pipes},
    {"loadlib", cmd_loadlib},
    {"desktop", cmd_desktop},
    {"hit", cmd_hit},
    {"drag", cmd_drag},
    {"runs", cmd_runs},
    {"colours", cmd_colours},
    {"press", cmd_press},
    {"release", cmd_release},
};

} // namespace

int main(int argc, char** argv) {
    // Plain "\n" line ends for bash, and no buffering surprises when killed.
    _setmode(_fileno(stdout), _O_BINARY);
    std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (argc >= 2)
        for (const auto& c : commands)
            if (std::strcmp(argv[1], c.name) == 0) {
                int rc = c.run(argc, argv);
                std::fflush(stdout);
                return rc;
            }
    std::fprintf(stderr, "usage: driver COMMAND ARGS...\ncommands:");
    for (const auto& c : commands)
        std::fprintf(stderr, " %s", c.name);
    std::fprintf(stderr, "\n");
    return 2;
}
