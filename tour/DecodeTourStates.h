#pragma once
// Ready-made states of the decoding windows for the screenshot tour and for anyone who wants to
// look at them: a store set up for one protocol, the decode settings dialog showing its panel,
// the UART advanced dialog, and the result panel with UART or I2C rows shaped as the decoders
// write them. Every function creates the window (through the installed window backend) and
// leaves showing it to the caller.
#include "core/ScopeStateStore.h"
#include "decode/AdvancedSetDialogs.h"
#include "decode/SerialDecodeCtrl.h"
#include "decode/SerialDecodeDlg.h"

#include <memory>

namespace Tessaryn {

// Channel A decodes the protocol (UART at 115200 bit/s, or DMX512); every channel on ±10 V.
void SetUpTourDecodeStore(ScopeStateStore& store, int protocolId);
// The decode settings dialog over such a store, channel A's row highlighted.
std::unique_ptr<CSerialDecodeDlg> OpenTourDecodeDialog(ScopeStateStore& store, int protocolId,
                                                       const CResourceConfig* texts = nullptr);
// The UART advanced option dialog for channel A of the store (the caller's copy is `config`).
std::unique_ptr<CAdvancedSetDialogBase> OpenTourUartAdvancedDialog(ScopeStateStore& store, DecodeChannelConfig& config,
                                                                  const CResourceConfig* texts = nullptr);
// Packets on channel A: the bytes of a text sent over UART, one packet per byte.
DecodeResultsSnapshot TourUartResults();
// Packets on channel A: I2C writes and a register read with a repeated START.
DecodeResultsSnapshot TourI2cResults();
// The result panel (a child of `parent`, owning itself) with channel A's tab current for the
// protocol and its rows from the snapshot.
CSerialDecodeCtrl* OpenTourDecodeResults(Kit::HWND parent, int protocolId, const DecodeResultsSnapshot& results,
                                         const CResourceConfig* texts = nullptr);

}  // namespace Tessaryn
