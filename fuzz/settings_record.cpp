// The settings file is read at every start, whatever a crash, an editor or a
// full disk left in it.
#include "ScratchFolder.h"
#include "settings/OptionsRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    OptionsRecord record;
    QString error;
    if (record.fromBytes(bytes, &error) != OptionsRecord::ReadResult::Record)
        return 0;
    // Whatever was taken must be saved and taken again unchanged.
    const QByteArray saved = record.toBytes();
    OptionsRecord again;
    ScratchFolder::check(again.fromBytes(saved, &error) == OptionsRecord::ReadResult::Record,
                         "a record that was read can be read again after saving");
    ScratchFolder::check(again.toBytes() == saved, "saving a record read back from its save changes nothing");
    return 0;
}
