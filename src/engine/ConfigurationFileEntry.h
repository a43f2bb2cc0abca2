#pragma once

#include <QString>
#include <optional>

// One DRC parameter: its name and its value exactly as it goes onto DRC's
// command line, absent until set.
class ConfigurationFileEntry {
public:
    explicit ConfigurationFileEntry(QString name);
    ConfigurationFileEntry(QString name, QString value);

    const QString &getName() const { return name; }
    void setName(const QString &text) { name = text; }
    const std::optional<QString> &getValue() const { return value; }
    void setValue(const QString &text) { value = text; }

private:
    QString name;
    std::optional<QString> value;
};
