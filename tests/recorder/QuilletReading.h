#pragma once

#include <optional>
#include <string>
#include <vector>

// What Quillet itself reads from the recorder's output, through its own
// report parser and sweep-result reader, so these tests hold the recorder to
// the program that consumes it rather than to a second reading of the grammar.
class QuilletReading {
public:
    struct Device {
        int number = -1;
        std::string name;
        bool probed = false;
        int outputChannels = -1;
        int inputChannels = -1;
        std::vector<std::string> rates;
    };

    // The devices Quillet's parser finds in a list-mode report.
    static std::vector<Device> devices(const std::string &report);
    // The peak text Quillet shows on the left label for a run whose console
    // output is `output`, or none when it takes no peak from it.
    static std::optional<std::string> peakText(const std::string &output);

    // The two peak labels as Quillet sets them from a script's output.
    struct Label {
        std::string text;
        bool red = false;
        bool failed = false;
    };
    struct Labels {
        std::optional<Label> left;
        std::optional<Label> right;
    };
    static Labels labels(const std::string &output);

    // The lines Quillet takes as a run's result: peak lines, clipping
    // warnings and failure lines, in their order.
    static std::vector<std::string> resultLines(const std::string &output);
};
