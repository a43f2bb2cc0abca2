/*
 * Stores a parameter's name, with a value or with the value left absent.
 */
#include "ConfigurationFileEntry.h"

#include <utility>

ConfigurationFileEntry::ConfigurationFileEntry(QString name) : name(std::move(name)) {}

ConfigurationFileEntry::ConfigurationFileEntry(QString name, QString value)
    : name(std::move(name)), value(std::move(value))
{
}
