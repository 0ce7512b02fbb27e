// Assistive-technology probe: a console program run under Wine in the same desktop
// as the program under test, asking it what a screen reader asks through Active
// Accessibility, and printing one fact per line as key=value.
//
//   accprobe tree HWND          the client object of the window and each child:
//                               role, name, value, state, location
//   accprobe watch HWND MS      value changes of the window's client object for MS:
//                               "tick=T event=valuechange child=C value=V" per event
//
// Exit status: 0 ok, 1 the thing asked for could not be had, 2 bad usage.
#include <ole2.h>
#include <oleacc.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Converts to UTF-8 in two calls: the first measures, the second fills the string. Null gives an
// empty string, so an object that returned no text prints as "key=" with nothing after it. The
// length of -1 makes the conversion stop at the first NUL.
std::string Narrow(BSTR text) {
    if (text == nullptr) {
        return "";
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // n counts the closing NUL: "abc" gives n = 4 and a string of 3, whose own terminator takes
    // the fourth byte. A failed measurement (n = 0) and an empty text (n = 1) both end as an empty
    // string.
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    }
    return out;
}

// Base 0 accepts both decimal and 0x-prefixed handles. A bad one ends the process here with status
// 2, so callers get a non-null value, though not necessarily that of a live window.
HWND ParseWindow(const char* text) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || v == 0) {
        std::fprintf(stderr, "accprobe: bad window handle '%s'\n", text);
        std::exit(2);
    }
    return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v));
}

// The id form IAccessible methods expect: CHILDID_SELF (0) names the object itself, 1 and up its
// children. A VT_I4 variant owns nothing, so callers need not clear it.
VARIANT Child(LONG id) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// role=, name=, value=, state=, location= of one object or simple child.
void Describe(IAccessible* object, LONG id, const char* prefix) {
    const VARIANT child = Child(id);
    VARIANT role;
    VariantInit(&role);
    const HRESULT roleResult = object->get_accRole(child, &role);
    // A role may also come back as a string; that, like a failed call, prints as -1.
    std::printf("%srole=%ld\n", prefix, SUCCEEDED(roleResult) && role.vt == VT_I4 ? role.lVal : -1L);
    BSTR name = nullptr;
    object->get_accName(child, &name);
    std::printf("%sname=%s\n", prefix, Narrow(name).c_str());
    SysFreeString(name);
    BSTR value = nullptr;
    object->get_accValue(child, &value);
    std::printf("%svalue=%s\n", prefix, Narrow(value).c_str());
    SysFreeString(value);
    VARIANT state;
    VariantInit(&state);
    // The result goes unchecked because VariantInit left VT_EMPTY: a call that sets nothing prints
    // 0x0.
    object->get_accState(child, &state);
    std::printf("%sstate=0x%lx\n", prefix, state.vt == VT_I4 ? state.lVal : 0L);
    LONG x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(object->accLocation(&x, &y, &w, &h, child))) {
        std::printf("%slocation=%ld,%ld,%ld,%ld\n", prefix, x, y, w, h);
    }
}

// The caller must Release the result. On failure the error line goes to standard output among the
// facts, and null is returned.
IAccessible* ClientOf(HWND window) {
    IAccessible* client = nullptr;
    const HRESULT result =
        AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&client));
    if (FAILED(result) || client == nullptr) {
        std::printf("error=AccessibleObjectFromWindow 0x%08lx\n", static_cast<unsigned long>(result));
        return nullptr;
    }
    return client;
}

int Tree(HWND window) {
    IAccessible* client = ClientOf(window);
    if (client == nullptr) {
        return 1;
    }
    Describe(client, CHILDID_SELF, "client_");
    LONG count = 0;
    client->get_accChildCount(&count);
    std::printf("children=%ld\n", count);
    // Child ids start at 1, so the loop runs to count inclusive.
    for (LONG i = 1; i <= count; ++i) {
        IDispatch* dispatch = nullptr;
        const HRESULT result = client->get_accChild(Child(i), &dispatch);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "child%ld_", i);
        IAccessible* object = nullptr;
        // The test is for S_OK exactly, because S_FALSE also counts as success yet means there is
        // no child object. QueryInterface adds its own reference, hence the separate releases of
        // object and dispatch below.
        if (result == S_OK && dispatch != nullptr &&
            SUCCEEDED(dispatch->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&object)))) {
            std::printf("%skind=object\n", prefix);
            Describe(object, CHILDID_SELF, prefix);
            // The child window's own client object, as a reader goes on to ask.
            HWND childWindow = nullptr;
            if (SUCCEEDED(WindowFromAccessibleObject(object, &childWindow)) && childWindow != nullptr) {
                std::printf("%swindow=0x%08lx\n", prefix,
                            static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(childWindow)));
                if (IAccessible* inner = ClientOf(childWindow)) {
                    // The buffer is reused for the inner object: for i = 2, "child2_" becomes
                    // "child2_client_".
                    std::snprintf(prefix, sizeof prefix, "child%ld_client_", i);
                    Describe(inner, CHILDID_SELF, prefix);
                    inner->Release();
                }
            }
            object->Release();
        } else {
            std::printf("%skind=element\n", prefix);
            // A simple element has no object of its own, so the parent answers for it by id.
            Describe(client, i, prefix);
        }
        if (dispatch != nullptr) {
            dispatch->Release();
        }
    }
    client->Release();
    return 0;
}

// The hook callback takes no user argument, so Watch passes its window here and must set it before
// installing the hook.
HWND watched = nullptr;

// Runs on Watch's own thread while that pumps messages. The event carries no value, so it is asked
// for on delivery and may already be newer than the change reported. If the client object cannot
// be had, the line still appears, with an empty value.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (window != watched || object != OBJID_CLIENT || event != EVENT_OBJECT_VALUECHANGE) {
        return;
    }
    IAccessible* client = ClientOf(window);
    std::string value;
    if (client != nullptr) {
        BSTR text = nullptr;
        client->get_accValue(Child(child), &text);
        value = Narrow(text);
        SysFreeString(text);
        client->Release();
    }
    std::printf("tick=%llu event=valuechange child=%ld value=%s\n", GetTickCount64(), child, value.c_str());
    std::fflush(stdout);
}

int Watch(HWND window, DWORD ms) {
    watched = window;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Out-of-context delivery needs no DLL in the target but does need a message loop here. The
    // hook covers all threads of the process, which is why OnEvent filters by window and object.
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
                                               OnEvent, process, 0, WINEVENT_OUTOFCONTEXT);
    if (hook == nullptr) {
        std::printf("error=SetWinEventHook\n");
        return 1;
    }
    // Printed once the hook is in place, so a caller that waits for this line can then trigger
    // changes without missing them.
    std::printf("watching=1\n");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        // Waits for the time left or for input, whichever comes first: with MS = 500 and a wake-up
        // after 120, the next wait is 380. Using the same now as the loop test keeps the
        // subtraction from going below zero.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        // The queue is emptied before waiting again, since the wait does not wake for messages
        // already seen there.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    UnhookWinEvent(hook);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Plain "\n" line ends for bash.
    _setmode(_fileno(stdout), _O_BINARY);
    // The Windows C runtime treats _IOLBF as full buffering, so lines that must arrive at once are
    // flushed explicitly.
    std::setvbuf(stdout, nullptr, _IOLBF, 4096);
    if (FAILED(CoInitialize(nullptr))) {
        std::printf("error=CoInitialize\n");
        return 1;
    }
    // Stands as the usage-error status unless one of the commands below matches.
    int status = 2;
    if (argc == 3 && std::strcmp(argv[1], "tree") == 0) {
        status = Tree(ParseWindow(argv[2]));
    } else if (argc == 4 && std::strcmp(argv[1], "watch") == 0) {
        status = Watch(ParseWindow(argv[2]), static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
    } else {
        std::fprintf(stderr, "usage: accprobe tree HWND | accprobe watch HWND MS\n");
    }
    std::fflush(stdout);
    CoUninitialize();
    return status;
}
