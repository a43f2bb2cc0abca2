// A stand-in tool for the tests: reports its working directory and its
// arguments one per line on standard output, and also appends them to the
// file named by QUILLET_ARGUMENT_LOG when that is set, for runs whose output
// is discarded. "--wait-forever" makes it hang like a stuck tool.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--wait-forever") == 0)
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string report = "cwd=" + std::filesystem::current_path().string() + "\n";
    for (int i = 1; i < argc; ++i)
        report += "arg=" + std::string(argv[i]) + "\n";
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::fputs("on standard error\n", stderr);
    if (const char *log = std::getenv("QUILLET_ARGUMENT_LOG")) {
        if (FILE *file = std::fopen(log, "a")) {
            std::fputs(report.c_str(), file);
            std::fclose(file);
        }
    }
    return 3;
}
