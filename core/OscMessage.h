#pragma once
// The message record every stage exchanges through the hub, and the message catalogue.
//
// A message is (category, type, data). The category names the sender, the type what
// happened or is requested. The payload belongs to the sender and is valid only while the
// delivery runs; receivers copy what they need. Types 1, 4 and 7 are acknowledgements in any
// category (started, stopped, frame done); the hub counts them and never forwards them.
//
// The constants below are type numbers; a message is identified by its category and type
// together (IsMessage), since several categories reuse the same type numbers.

namespace Tessaryn {

struct OscMessage {
    int category = 0;
    int type = 0;
    const void* data = nullptr;
};

constexpr OscMessage MakeMessage(int category, int type, const void* data = nullptr) noexcept
{
    return OscMessage{category, type, data};
}

constexpr bool IsMessage(const OscMessage& message, int category, int type) noexcept
{
    return message.category == category && message.type == type;
}

// Reads the payload as T; null when the message carries none.
template <typename T>
const T* MessagePayload(const OscMessage& message) noexcept
{
    return static_cast<const T*>(message.data);
}

// Senders (categories).
inline constexpr int MSG_CAT_UI = 0;            // the hub and requests of the user interface
inline constexpr int MSG_CAT_ACQUISITION = 1;   // CDataProcessAdapter
inline constexpr int MSG_CAT_MEASURE = 3;       // CMeasureModule
inline constexpr int MSG_CAT_DECODE = 4;        // CSerialDecodeModule
inline constexpr int MSG_CAT_VIEW = 5;          // the wave views and their trigger markers
inline constexpr int MSG_CAT_MAIN_WORKER = 6;   // the main window's worker (acknowledgements only)
inline constexpr int MSG_CAT_FFT = 7;           // CFftDataPorcess and the spectrum view
inline constexpr int MSG_CAT_LOGIC = 10;        // CDigitalLogical

// Acknowledgement types, in every category.
inline constexpr int MSG_ACK_STARTED = 1;
inline constexpr int MSG_ACK_STOPPED = 4;
inline constexpr int MSG_ACK_FRAME_DONE = 7;

constexpr bool IsAcknowledgement(int type) noexcept
{
    return type == MSG_ACK_STARTED || type == MSG_ACK_STOPPED || type == MSG_ACK_FRAME_DONE;
}

// Category 0: the hub's own broadcasts and the user interface's requests.
inline constexpr int MSG_START = 0;                    // (0,0)  start: every stage prepares
inline constexpr int MSG_ALL_STARTED = 2;              // (0,2)  every start acknowledgement is in
inline constexpr int MSG_STOP = 3;                     // (0,3)  stop: every stage sets its stop event
inline constexpr int MSG_ALL_STOPPED = 5;              // (0,5)  every stop acknowledgement is in
inline constexpr int MSG_ACQUIRE = 6;                  // (0,6)  request for the next frame
inline constexpr int MSG_FRAME_DONE = 8;               // (0,8)  every frame acknowledgement is in
inline constexpr int MSG_RESTART_REQUEST = 9;          // (0,9)  consumed by the hub: restart after the stop
inline constexpr int MSG_AUTO_SETUP = 11;              // (0,11) automatic set-up at the next configuration
inline constexpr int MSG_FILE_REQUEST = 16;            // (0,16) payload FileRequest
inline constexpr int MSG_REPLAY_FOR_EXPORT = 18;       // (0,18) replay the stored frame for an export
inline constexpr int MSG_ABORT = 19;                   // (0,19) end the device waits
inline constexpr int MSG_REPLAY_FRAME = 20;            // (0,20) re-convert the stored frame
inline constexpr int MSG_VIEW_LAYOUT_CHANGED = 21;     // (0,21) STORE_VIEW_RECORD was written
inline constexpr int MSG_MEASURE_ADD = 26;             // (0,26) payload one int: the selected view id
inline constexpr int MSG_MEASURE_EDIT = 27;            // (0,27) payload one int: the selected view id
inline constexpr int MSG_MEASURE_REMOVE = 28;          // (0,28) payload one int: the selected view id
inline constexpr int MSG_DECODE_SETTINGS_CHANGED = 29; // (0,29) payload two ints: 1, selected view id

// Category 1: acquisition stage.
inline constexpr int MSG_ACQ_STARTED = 1;              // (1,1)  acknowledgement
inline constexpr int MSG_ACQ_STOPPED = 4;              // (1,4)  acknowledgement
inline constexpr int MSG_ACQ_DONE = 7;                 // (1,7)  acknowledgement, right after MSG_ACQ_FRAME
inline constexpr int MSG_ACQ_RANGES_CHANGED = 11;      // (1,11) results are in STORE_AUTO_RANGE
inline constexpr int MSG_ACQ_FRAME = 12;               // (1,12) a new frame is in the store
inline constexpr int MSG_ACQ_DEVICE_GONE = 60;         // (1,60) the device stopped answering: a run goes on without it
inline constexpr int MSG_ACQ_START_FAILED = 61;        // (1,61) programming the device at a start failed: nothing is captured;
                                                       //        payload const int*, a START_FAILED_* reason
inline constexpr int MSG_ACQ_REPLAY_FAILED = 62;       // (1,62) a stored frame's memory could not be had: it is not shown
inline constexpr int MSG_ACQ_HISTORY_LIMITED = 63;     // (1,63) this run's frames are stored fewer than 32 times (their
                                                       //        byte limit); payload const int*, the frames kept
inline constexpr int MSG_ACQ_REPLAYED = 49;            // (1,49) stored frame replayed
inline constexpr int MSG_ACQ_REPLAYED_FOR_EXPORT = 50; // (1,50) stored frame replayed for an export

// Why a start failed (the payload of MSG_ACQ_START_FAILED).
inline constexpr int START_FAILED_SETTINGS = 0;   // a transfer of the settings failed
inline constexpr int START_FAILED_NOT_READY = 1;  // the instrument answered but never became ready for a capture

// Category 3: measurement stage.
inline constexpr int MSG_MEASURE_STARTED = 1;          // (3,1)
inline constexpr int MSG_MEASURE_STOPPED = 4;          // (3,4)
inline constexpr int MSG_MEASURE_DONE = 7;             // (3,7)
inline constexpr int MSG_MEASURE_RESULTS = 14;         // (3,14) payload vector of MeasureResult

// Category 4: serial-decoding stage.
inline constexpr int MSG_DECODE_STARTED = 1;           // (4,1)
inline constexpr int MSG_DECODE_STOPPED = 4;           // (4,4)
inline constexpr int MSG_DECODE_DONE = 7;              // (4,7)
inline constexpr int MSG_DECODE_RESULTS = 15;          // (4,15) payload const DecodeResultsSnapshot* (four packet lists, A-D)

// Category 5: wave views and trigger markers.
inline constexpr int MSG_VIEW_STARTED = 1;             // (5,1)
inline constexpr int MSG_VIEW_STOPPED = 4;             // (5,4)
inline constexpr int MSG_VIEW_DONE = 7;                // (5,7)
inline constexpr int MSG_VIEW_TRIGGER_DRAGGED = 10;    // (5,10) payload TriggerRecord
inline constexpr int MSG_VIEW_RECORD_SAVED = 22;       // (5,22)
// (5,26)-(5,28) from CScopeView and (7,26)-(7,28) from CSpectrumView, payload MeasureItem.
inline constexpr int MSG_MEASURE_ADDED = 26;
inline constexpr int MSG_MEASURE_EDITED = 27;
inline constexpr int MSG_MEASURE_REMOVED = 28;

// Category 6: the main window's worker.
inline constexpr int MSG_MAIN_STARTED = 1;             // (6,1)
inline constexpr int MSG_MAIN_STOPPED = 4;             // (6,4)
inline constexpr int MSG_MAIN_DONE = 7;                // (6,7)

// Category 7: FFT stage and spectrum view.
inline constexpr int MSG_FFT_STARTED = 1;              // (7,1)
inline constexpr int MSG_FFT_STOPPED = 4;              // (7,4)
inline constexpr int MSG_FFT_DONE = 7;                 // (7,7)
inline constexpr int MSG_SPECTRUM_RESULTS = 14;        // (7,14) payload vector of MeasureResult
inline constexpr int MSG_SPECTRUM_READY = 30;          // (7,30) spectra are in the store
inline constexpr int MSG_FFT_RECOMPUTED = 49;          // (7,49) answer to MSG_ACQ_REPLAYED
inline constexpr int MSG_FFT_RECOMPUTED_FOR_EXPORT = 50; // (7,50) answer to MSG_ACQ_REPLAYED_FOR_EXPORT

// Category 10: analogue-to-logic stage.
inline constexpr int MSG_LOGIC_STARTED = 1;            // (10,1)
inline constexpr int MSG_LOGIC_STOPPED = 4;            // (10,4)
inline constexpr int MSG_LOGIC_DONE = 7;               // (10,7)
inline constexpr int MSG_LOGIC_REPLAYED = 49;          // (10,49) answer to MSG_ACQ_REPLAYED
inline constexpr int MSG_LOGIC_REPLAYED_FOR_EXPORT = 50; // (10,50) answer to MSG_REPLAY_FOR_EXPORT
inline constexpr int MSG_LOGIC_LEVELS_READY = 51;      // (10,51) level strings are in the store

// Hub commands (COscControl::Command).
inline constexpr int OSC_CMD_START = 0;
inline constexpr int OSC_CMD_STOP = 1;
inline constexpr int OSC_CMD_CONTINUE = 2;

// Hub states (COscControl::State).
inline constexpr int OSC_STATE_RUNNING = 0;
inline constexpr int OSC_STATE_STOPPED = 1;

} // namespace Tessaryn
