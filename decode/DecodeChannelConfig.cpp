#include "decode/DecodeChannelConfig.h"

namespace Tessaryn {

void InitDecodeProtocolSettings(DecodeProtocolSettings& settings)
{
    // The padding of a default block is zero; copying it whole writes zeros there too,
    // which readers ignore.
    settings = DecodeProtocolSettings{};
}

}  // namespace Tessaryn
