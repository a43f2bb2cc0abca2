// What each build's name opens, given the host APIs PortAudio offers.

#include "io/HostApiChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Build = HostApiChoice::Build;
using System = HostApiChoice::System;

// A Windows PortAudio with every host API, MME first and the default, as
// PortAudio lists them there.
const std::vector<PaHostApiTypeId> windowsFull{paMME, paDirectSound, paASIO, paWASAPI, paWDMKS};
// WASAPI moves up to index 1 here, the place DirectSound has in the full list, so the index alone
// cannot tell the two apart and the rows also check the note.
const std::vector<PaHostApiTypeId> windowsNoDirectSound{paMME, paWASAPI, paWDMKS};
const std::vector<PaHostApiTypeId> windowsMmeOnly{paMME};
// JACK sits at index 2, so a row whose default is 0 shows that it was picked by type and not as
// the default.
const std::vector<PaHostApiTypeId> linuxWithJack{paALSA, paOSS, paJACK};
const std::vector<PaHostApiTypeId> linuxAlsaOnly{paALSA};

// Runs `choose` over a table of builds, systems and host API lists, and checks the index together
// with the words that go with it.
TEST(HostApiChoice, EachBuildOpensItsNamedHostApi)
{
    // `expected` is a position in `available`, not a host API's type id. `available` is a
    // reference, which is sound because the lists live at namespace scope.
    const struct {
        const char *name;
        Build build;
        System system;
        const std::vector<PaHostApiTypeId> &available;
        int defaultIndex;
        int expected; // -1: refused
        bool noted;
        const char *says; // part of the note or the problem
    } cases[] = {
        {"DirectSound, not the default MME", Build::DirectSound, System::Windows, windowsFull, 0, 1, false, ""},
        {"WASAPI where DirectSound is missing", Build::DirectSound, System::Windows, windowsNoDirectSound, 0, 1, true,
         "DirectSound is not available here; using WASAPI"},
        {"never MME", Build::DirectSound, System::Windows, windowsMmeOnly, 0, -1, false, "neither"},
        {"ASIO", Build::Asio, System::Windows, windowsFull, 0, 2, false, ""},
        {"no ASIO driver", Build::Asio, System::Windows, windowsNoDirectSound, 0, -1, false, "ASIO"},
        {"Linux default", Build::DirectSound, System::Other, linuxWithJack, 0, 0, false, ""},
        {"Linux default, whatever it is", Build::DirectSound, System::Other, linuxWithJack, 2, 2, false, ""},
        {"no default at all", Build::DirectSound, System::Other, linuxAlsaOnly, -1, -1, false, "No default"},
        {"JACK for ASIO", Build::Asio, System::Other, linuxWithJack, 0, 2, false, ""},
        {"no JACK", Build::Asio, System::Other, linuxAlsaOnly, 0, -1, false, "JACK"},
        // Any value of the underlying type is a valid enumerator value.
        {"a build without a row", static_cast<Build>(2), System::Windows, windowsFull, 0, -1, false,
         "No sound host API is defined"},
    };
    for (const auto &c : cases) {
        // The expectations below do not stop the loop, so a failure needs its row's name.
        SCOPED_TRACE(c.name);
        const auto choice = HostApiChoice::choose(c.build, c.system, c.available, c.defaultIndex);
        EXPECT_EQ(choice.index, c.expected);
        EXPECT_EQ(choice.note.empty(), !c.noted) << choice.note;
        // A problem is reported exactly when the choice is refused. No refused row is `noted`, so
        // a refusal must leave the note empty, and a fallback such as WASAPI's must put its words
        // there instead.
        EXPECT_EQ(choice.problem.empty(), c.expected >= 0) << choice.problem;
        // Joined, so that a row need not say which of the two holds its words.
        const std::string said = choice.note + choice.problem;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

} // namespace
