/*
 * Decides which host API to open from a table with one row per build and system, without calling
 * PortAudio itself. choose finds the row and matches its preferences against the list it is given,
 * so the outcome depends on the arguments and the table alone. The result carries either an index,
 * perhaps with a note, or a problem.
 */
#include "HostApiChoice.h"

#include <algorithm>
#include <iterator>

namespace {

// In order of preference; an empty list stands for the system's default.
struct Row {
    HostApiChoice::Build build;
    HostApiChoice::System system;
    std::vector<PaHostApiTypeId> wanted;
    const char *missing;
};

// Some Windows installations come without DirectSound (PortAudio built
// without it); WASAPI reaches the same devices there.
const Row rows[] = {
    {HostApiChoice::Build::DirectSound,
     HostApiChoice::System::Windows,
     {paDirectSound, paWASAPI},
     "The DirectSound build needs PortAudio's DirectSound or WASAPI host API, and neither is available here"},
    {HostApiChoice::Build::Asio,
     HostApiChoice::System::Windows,
     {paASIO},
     "The ASIO build needs PortAudio's ASIO host API, which is not available here "
     "(PortAudio built without ASIO, or no ASIO driver installed)"},
    {HostApiChoice::Build::DirectSound, HostApiChoice::System::Other, {}, "No default sound host API is available"},
    {HostApiChoice::Build::Asio,
     HostApiChoice::System::Other,
     {paJACK},
     "The ASIO build uses PortAudio's JACK host API here, which is not available (is a JACK server running?)"},
};

// Covers the types that the table names; one added there without a case here would appear in the
// note as "another host API".
const char *nameOf(PaHostApiTypeId type)
{
    switch (type) {
    case paDirectSound:
        return "DirectSound";
    case paWASAPI:
        return "WASAPI";
    case paASIO:
        return "ASIO";
    case paJACK:
        return "JACK";
    default:
        break;
    }
    return "another host API";
}

} // namespace

HostApiChoice::Choice HostApiChoice::choose(Build build, System system, const std::vector<PaHostApiTypeId> &available,
                                            int defaultIndex)
{
    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const Row &r) { return r.build == build && r.system == system; });
    Choice c;
    // A build or system added without a row here must not open whatever
    // PortAudio offers as if it had been chosen.
    if (row == std::end(rows)) {
        c.problem = "No sound host API is defined for this build of the recorder on this system";
        return c;
    }
    if (row->wanted.empty()) {
        // The default is checked against the list, so a negative index or one past the end gives
        // the row's message and leaves the index at -1.
        if (defaultIndex >= 0 && defaultIndex < static_cast<int>(available.size()))
            c.index = defaultIndex;
        else
            c.problem = row->missing;
        return c;
    }
    // The outer loop follows the row's preference, not PortAudio's order. For the DirectSound
    // build on Windows with {paMME, paWASAPI}, paDirectSound is not found and paWASAPI is at
    // position 1, so the index becomes 1 and, as w is 1, the note names both.
    for (std::size_t w = 0; w < row->wanted.size(); ++w) {
        const auto found = std::find(available.begin(), available.end(), row->wanted[w]);
        if (found == available.end())
            continue;
        c.index = static_cast<int>(found - available.begin());
        if (w > 0)
            c.note = std::string(nameOf(row->wanted[0])) + " is not available here; using " + nameOf(row->wanted[w]) +
                     " instead";
        return c;
    }
    c.problem = row->missing;
    return c;
}
