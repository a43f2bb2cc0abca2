#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// A file the recorder writes: written beside its final name and renamed into
// place, so a failed or interrupted run never leaves a partial file. A file
// of the final name from an earlier run goes too: whatever moves the result
// on afterwards must not pass an old measurement off as this one.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool open();
    // Little-endian 32-bit floats, then the file is closed.
    bool write(const std::vector<float> &samples);
    bool commit();
    // Why the last step failed, in the system's words; empty if it gave none.
    const std::string &problem() const { return problem_; }

    const std::filesystem::path &path() const { return path_; }

    // A headerless little-endian 32-bit float file, whole; empty with the
    // reason in `error` when it cannot be read or is not whole samples.
    static std::optional<std::vector<float>> readFloats(const std::filesystem::path &path, std::string &error);

private:
    std::filesystem::path path_;
    std::filesystem::path partial_;
    std::ofstream stream_;
    std::string problem_;
    bool committed_ = false;
};
