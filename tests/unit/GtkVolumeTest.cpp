// The Linux program's volume channel against real helper programs: the built helper,
// none at all, one that ends at once and one that answers nonsense.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "GtkVolume.h"

namespace spacelet::gtk {
namespace {

// The whole reading, each answer waited for up to 5 s; stops at the first loss.
std::vector<Awaited> ReadAll(Volume& volume) {
    volume.AskReading();
    std::vector<Awaited> got;
    for (size_t i = 0; i < kReadingQueries.size(); ++i) {
        got.push_back(volume.Await(volume.NowMs() + 5000));
        if (got.back().What != Awaited::Kind::Answer) {
            break;
        }
    }
    return got;
}

// What statvfs says of the current directory, as the reading's four answers.
std::vector<int64_t> Expected() {
    std::vector<int64_t> bytes;
    for (const VolumeQueryKind kind : kReadingQueries) {
        bytes.push_back(QueryVolume(kind == VolumeQueryKind::Total ? kAskTotal : kAskFree).Bytes);
    }
    return bytes;
}

// A helper of the test's own: a shell script in a temporary folder. Like the real one
// it has the socket as descriptor 0, for its queries and its answers.
class ScriptHelper {
public:
    explicit ScriptHelper(const std::string& body) {
        char folder[] = "/tmp/spacelet-helper-XXXXXX";
        folder_ = mkdtemp(folder);
        path_ = folder_ + "/helper";
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        chmod(path_.c_str(), 0700);
    }
    ~ScriptHelper() {
        unlink(path_.c_str());
        unlink((path_ + ".record").c_str());
        rmdir(folder_.c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
};

TEST(GtkVolume, TheHelperAndTheProgramItselfGiveTheSameReading) {
    const struct {
        const char* helper;
        std::string path;
    } rows[] = {
        {"the built helper", SPACELET_VOLUME_HELPER},
        // None can be started: the program asks itself, as the last resort.
        {"no helper", "/nonexistent/spacelet-volume"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.helper);
        Volume volume(row.path);
        EXPECT_TRUE(volume.AwaitReady(volume.NowMs()));
        for (int reading = 0; reading < 2; ++reading) {
            const std::vector<Awaited> got = ReadAll(volume);
            ASSERT_EQ(got.size(), 4u);
            std::vector<int64_t> bytes;
            for (const Awaited& awaited : got) {
                EXPECT_EQ(awaited.What, Awaited::Kind::Answer);
                EXPECT_EQ(awaited.Answer.Failure, "");
                bytes.push_back(awaited.Answer.Bytes);
            }
            // The free space may move between the two; the sizes may not.
            const std::vector<int64_t> expected = Expected();
            EXPECT_EQ(bytes[0], expected[0]);
            EXPECT_EQ(bytes[2], expected[2]);
            EXPECT_GE(bytes[1], 0);
        }
    }
}

TEST(GtkVolume, AHelperThatGoesAwayOrSpeaksNonsenseIsLostNotAFailedQuery) {
    const struct {
        const char* helper;
        const char* script;
        bool readsQueries;
    } rows[] = {
        {"ends at once", "exit 0", false},
        {"ends after reading the queries", "head -c 4 >/dev/null", true},
        // One record whose kind is no answer's.
        {"answers nonsense", "head -c 4 >/dev/null; cat \"$0.record\" >&0; exec cat >/dev/null", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.helper);
        const ScriptHelper helper(row.script);
        const VolumeWireAnswer nonsense{1, 0, 7};
        std::ofstream(helper.Path() + ".record", std::ios::binary)
            .write(reinterpret_cast<const char*>(&nonsense), sizeof nonsense);
        Volume volume(helper.Path());
        const std::vector<Awaited> got = ReadAll(volume);
        ASSERT_FALSE(got.empty());
        // Never a failed query: a helper that takes no query at all (it ended before the
        // program could send one, twice) is one that cannot run, and the program asks
        // itself; one that took them and went away is lost.
        for (const Awaited& awaited : got) {
            EXPECT_TRUE(awaited.What == Awaited::Kind::Lost || awaited.Answer.Bytes >= 0);
        }
        if (row.readsQueries) {
            EXPECT_EQ(got.back().What, Awaited::Kind::Lost);
        } else if (got.back().What != Awaited::Kind::Lost) {
            EXPECT_EQ(got.size(), 4u);
        }
        // A lost helper is replaced at the next reading.
        EXPECT_FALSE(ReadAll(volume).empty());
    }
}

TEST(GtkVolume, AHelperThatHasNotAnsweredIsStillOutstanding) {
    const ScriptHelper helper("exec cat >/dev/null"); // reads the queries and never answers
    Volume volume(helper.Path());
    volume.AskReading();
    const int64_t start = volume.NowMs();
    EXPECT_EQ(volume.Await(start + 100).What, Awaited::Kind::Pending);
    EXPECT_GE(volume.NowMs() - start, 100);
}

} // namespace
} // namespace spacelet::gtk
