// Prints the target and the working directory of a Windows shortcut (.lnk),
// read by the shell link format's own layout, so a setup's Start-menu entry
// can be checked on a machine without Windows' shell.
//   read-shortcut FILE.lnk
// Output: "target: PATH" and "working directory: PATH", one line each.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Reader {
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
    // Comparing count with the size first keeps the subtraction from wrapping. A position already
    // past the end gives false, so jumps may go unchecked until the next fits.
    bool fits(std::size_t count) const { return count <= bytes.size() && at <= bytes.size() - count; }
    // Reads the lowest byte first and checks no bounds: the caller must have asked fits
    // beforehand.
    unsigned get(int width)
    {
        unsigned value = 0;
        for (int i = 0; i < width; ++i)
            value |= unsigned(bytes[at + i]) << (8 * i);
        at += width;
        return value;
    }
};

// UTF-16 to UTF-8, enough for paths.
std::string utf8(const std::u16string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = text[i];
        // Joins a surrogate pair into one character: 0xd83d 0xde00 gives 0x10000 + 0xf400 + 0x200
        // = 0x1f600.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size())
            c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: 0xfc becomes 0xc3 0xbc.
            out += char(0xc0 | c >> 6);
            out += char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += char(0xe0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3f));
            out += char(0x80 | (c & 0x3f));
        } else {
            out += char(0xf0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3f));
            out += char(0x80 | (c >> 6 & 0x3f));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

int fail(const char *why)
{
    std::fprintf(stderr, "read-shortcut: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return fail("usage: read-shortcut FILE.lnk");
    std::ifstream in(argv[1], std::ios::binary);
    Reader r{{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    // The fixed header is 76 bytes long and opens with its own length, 0x4c. The flags follow the
    // 16-byte class identifier, at offset 20.
    if (!r.fits(76) || r.get(4) != 0x4c)
        return fail("not a shell link");
    r.at = 20;
    const unsigned flags = r.get(4);
    enum : unsigned { idList = 1, linkInfo = 2, name = 4, relativePath = 8, workingDir = 16, unicode = 128 };
    r.at = 76;
    if (flags & idList) {
        if (!r.fits(2))
            return fail("cut short in its item list");
        // The right side runs first, so at already stands behind the two size bytes when the
        // list's length is added.
        r.at += r.get(2);
    }
    std::string target;
    if (flags & linkInfo) {
        // Offsets inside this block count from its start, not from the start of the file.
        const std::size_t start = r.at;
        if (!r.fits(28))
            return fail("cut short in its link information");
        const unsigned size = r.get(4);
        r.at = start + 16;
        const unsigned localBase = r.get(4);
        if (localBase && start + localBase < r.bytes.size())
            target = reinterpret_cast<const char *>(&r.bytes[start + localBase]);
        // Jumps by the block's stated size, whatever was read inside it, to reach the strings.
        r.at = start + size;
    }
    std::string working;
    // The strings lie in this order with no index, so the earlier ones must be read through to
    // reach the working directory.
    for (unsigned bit : {name, relativePath, workingDir}) {
        if (!(flags & bit))
            continue;
        if (!r.fits(2))
            return fail("cut short in its strings");
        const unsigned count = r.get(2);
        std::u16string text;
        // count is in characters, not bytes: 5 take 10 bytes when the unicode flag is set,
        // otherwise 5.
        if (!r.fits(flags & unicode ? count * 2 : count))
            return fail("cut short in its strings");
        for (unsigned i = 0; i < count; ++i)
            text += char16_t(flags & unicode ? r.get(2) : r.get(1));
        if (bit == workingDir)
            working = utf8(text);
    }
    if (target.empty())
        return fail("names no local target");
    std::printf("target: %s\nworking directory: %s\n", target.c_str(), working.c_str());
    return 0;
}
