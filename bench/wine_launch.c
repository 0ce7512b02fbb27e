/* The start-up bench's launcher under Wine: runs two programs in turn, ROUNDS rounds,
 * the order alternating from round to round, and measures for each run the time from
 * CreateProcess to the program's first visible top-level window. The window is then
 * asked to close (WM_CLOSE), the run's end is waited for, and the machine is given a
 * moment to settle (a helper the program ended may still be going) before the next.
 *
 * Usage: wine_launch ROUNDS OUTFILE PROGRAM_A PROGRAM_B
 * Writes one line per run to OUTFILE: "ROUND LABEL MS" with LABEL a or b. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

struct Find {
    DWORD Pid;
    HWND Found;
};

static BOOL CALLBACK FindVisible(HWND window, LPARAM lParam) {
    struct Find* find = (struct Find*)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == find->Pid && IsWindowVisible(window)) {
        find->Found = window;
        return FALSE;
    }
    return TRUE;
}

/* One run: the milliseconds to the first visible window, or -1 when none showed
 * within 30 s. */
static double Run(const wchar_t* program) {
    wchar_t commandLine[1024];
    swprintf(commandLine, 1024, L"\"%ls\"", program);
    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {0};
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(program, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        return -1;
    }
    double ms = -1;
    struct Find find = {process.dwProcessId, NULL};
    for (;;) {
        EnumWindows(FindVisible, (LPARAM)&find);
        QueryPerformanceCounter(&now);
        const double elapsed = (double)(now.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
        if (find.Found != NULL) {
            ms = elapsed;
            break;
        }
        if (elapsed > 30000 || WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0) {
            break;
        }
    }
    if (find.Found != NULL) {
        PostMessageW(find.Found, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Sleep(300);
    return ms;
}

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: wine_launch ROUNDS OUTFILE PROGRAM_A PROGRAM_B\n");
        return 2;
    }
    const int rounds = _wtoi(argv[1]);
    FILE* out = _wfopen(argv[2], L"w");
    if (out == NULL) {
        return 2;
    }
    /* A warm-up run of each, so that both start from a warm file cache. */
    Run(argv[3]);
    Run(argv[4]);
    for (int round = 1; round <= rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            const double ms = Run(argv[3 + which]);
            fprintf(out, "%d %c %.1f\n", round, which == 0 ? 'a' : 'b', ms);
            fflush(out);
        }
    }
    fclose(out);
    return 0;
}
