/*
 * Upgrades a legacy trigger record by copying the header through the current field table, then
 * moving the four channel entries across, with the last seven words of each as one block.
 */
#include "files/RecordCodec.h"

namespace Tessaryn {

TriggerRecord ConvertLegacyTrigger(const LegacyTriggerRecord& legacy)
{
    TriggerRecord out{};
    auto* dst = reinterpret_cast<uint8_t*>(&out);
    // Header words 0-17 keep their meaning and place.
    for (const FieldSpan& f : RecordTables::kTriggerHeader) {
        // logicOperator sits at offset 72, just past the 72 header bytes, so this test leaves it
        // out and it is set separately below.
        if (f.offset < sizeof legacy.header) {
            std::memcpy(dst + f.offset, legacy.header + f.offset, f.width);
        }
    }
    out.logicOperator = legacy.channels[0].extra;
    for (std::size_t c = 0; c < 4; ++c) {
        const LegacyTriggerChannel& from = legacy.channels[c];
        LogicChannelSetting& to = out.logic[c];
        to.channel = from.channel;
        to.enabled = from.flag;
        to.mode = from.mode;
        std::memcpy(reinterpret_cast<uint8_t*>(&to) + offsetof(LogicChannelSetting, levelCondition), from.words,
                    sizeof from.words);
    }
    return out;
}

} // namespace Tessaryn
