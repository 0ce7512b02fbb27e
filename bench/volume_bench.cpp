// What the time limit on the volume query costs a refresh pass: the pass over fixed
// figures (no system call, as refresh_bench measures it), the same pass through the
// reader's rules, the pass with its four queries asked of the helper process
// (statvfs there, one exchange a pass), and the four bare statvfs calls of the
// current directory that the program made before. Interleaved rounds in rotated
// order; per-pass medians and the paired ratios of each round.
//
// Usage: volume_bench [ROUNDS]   (run it in the directory whose drive to measure)
#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "GtkVolume.h"
#include "report/Refresh.h"
#include "report/ViewChoice.h"
#include "report/VolumeReader.h"

namespace {

using namespace spacelet;
using namespace spacelet::bench;

// Answers at once, in the program, with the same figures.
class InstantChannel final : public VolumeChannel {
public:
    void AskReading() override { next_ = 0; }
    bool AwaitReady(int64_t) override { return true; }
    Awaited Await(int64_t) override { return {Awaited::Kind::Answer, kFixedReading[next_++]}; }
    int64_t NowMs() override { return 0; }

private:
    size_t next_ = 0;
};

struct Variant {
    const char* Name;
    int Passes; // per round
    std::function<void()> Pass;
    std::vector<double> NsPerPass;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    InstantChannel instant;
    VolumeReader readerInstant(instant);
    gtk::Volume helper(SPACELET_VOLUME_HELPER);
    VolumeReader readerHelper(helper);
    const FixedLaunch launch(false);
    RecordingWindow window;
    int32_t countdown = 5;
    int64_t sink = 0;

    std::vector<Variant> variants{
        {"pass, fixed figures",
         20000,
         [&] {
             countdown = 5;
             RefreshDisplay({kFixedReading, launch}, window, countdown);
         },
         {}},
        {"pass, reader's rules",
         20000,
         [&] {
             countdown = 5;
             if (const std::optional<VolumeReading> reading = readerInstant.Read()) {
                 RefreshDisplay({*reading, launch}, window, countdown);
             }
         },
         {}},
        {"pass, helper process",
         2000,
         [&] {
             countdown = 5;
             if (const std::optional<VolumeReading> reading = readerHelper.Read()) {
                 RefreshDisplay({*reading, launch}, window, countdown);
             }
         },
         {}},
        {"4 bare statvfs calls",
         5000,
         [&] {
             for (int i = 0; i < 4; ++i) {
                 struct statvfs s {};
                 statvfs(".", &s);
                 sink += static_cast<int64_t>(s.f_bavail);
             }
         },
         {}},
    };
    variants[2].Pass(); // starts the helper outside the timing
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(k + static_cast<size_t>(r)) % variants.size()];
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < v.Passes; ++i) {
                v.Pass();
            }
            const auto t1 = std::chrono::steady_clock::now();
            v.NsPerPass.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / v.Passes);
        }
    }
    std::printf("%d interleaved rounds, order rotated each round; caption: %s\n", rounds,
                window.Caption.c_str());
    for (const Variant& v : variants) {
        std::printf("  %-22s median %9.2f us per pass\n", v.Name, Median(v.NsPerPass) / 1000);
    }
    auto ratio = [&](size_t a, size_t b) {
        std::vector<double> q;
        for (int r = 0; r < rounds; ++r) {
            q.push_back(variants[a].NsPerPass[static_cast<size_t>(r)] /
                        variants[b].NsPerPass[static_cast<size_t>(r)]);
        }
        std::printf("  %s / %s: paired median ratio %.2f\n", variants[a].Name, variants[b].Name, Median(q));
    };
    ratio(1, 0);
    ratio(2, 0);
    ratio(2, 3);
    return sink == 42 ? 1 : 0;
}
