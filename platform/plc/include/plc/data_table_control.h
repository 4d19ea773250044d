// The data-table control: a dispatch object whose members, called by dispatch id, move integer-file words
// between a word buffer and a PLC. Refresh starts a transfer in the background; Busy reads True until it
// has ended, then Result holds 0 or the transfer's error code (plc::TransferCode).
//
//   id    member       kind                      value
//    9    Slot         property                  16-bit, the processor slot; only 0 is reached
//    8    Host         property                  text, the PLC's IPv4 address
//    1    WordCount    property                  16-bit, words of the next transfer (1..118)
//    2    DataAddress  property                  text, the first word, e.g. "N103:00"
//  -550   Refresh      method                    starts the transfer: a write when SetWord was called since
//                                                the last transfer, else a read
//    7    Busy         property, read only       Boolean
//    5    Result       property, read only       16-bit
//    6    ResultText   property, read only       text, what went wrong
//   12    Word         method (index by ref)     16-bit word at a 0-based index of the buffer
//   13    SetWord      method (index, value)     puts a word into the buffer
//
// The port and the time limit of a transfer come from plc::ConnectionSettings::FromEnvironment at Refresh.
#pragma once

#include "com/interfaces.h"

namespace plc {

constexpr DISPID kDispWordCount = 1;
constexpr DISPID kDispDataAddress = 2;
constexpr DISPID kDispResult = 5;
constexpr DISPID kDispResultText = 6;
constexpr DISPID kDispBusy = 7;
constexpr DISPID kDispHost = 8;
constexpr DISPID kDispSlot = 9;
constexpr DISPID kDispWord = 12;
constexpr DISPID kDispSetWord = 13;

constexpr int kControlBufferWords = 256;

// A new control with one reference.
IDispatch* CreateDataTableControl();

} // namespace plc
