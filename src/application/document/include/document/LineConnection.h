#pragma once
// The inspection-system connection of the line: connecting, the scan messages that the client
// library's receive thread posts to the main frame, and the program-wide tool flag that blocks
// connecting.

#include "afx/UiServices.h"

#include <cstdint>

// Posted to the main frame with wParam 0 and lParam the value the connecting document registered (its
// serial number); the main frame hands them to that document while it is open.
inline constexpr UINT WM_QVT_SCAN_COMPLETE = WM_USER + 10;
inline constexpr UINT WM_QVT_SCAN_START = WM_USER + 11;
// The connection ended (posted by the receive thread as the scan messages are), and the time for the
// next reconnection attempt came (posted by the document itself); both go to the document in lParam.
inline constexpr UINT WM_QVT_CONNECTION_LOST = WM_USER + 12;
inline constexpr UINT WM_QVT_RECONNECT = WM_USER + 13;

// 1 while the fiducial tool dialog is up (set and cleared by that dialog).
extern int FiducialToolOpen;

// Connects to the inspection system at the profile's QVT_IP_1..4 unless a connection stands.
// *attempted: 1 when a connect was tried (the caller closes it again when done), else 0.
// Returns 0 when connected, else the client library's result.
int ConnectQvt(int* attempted);

// Connects to the profile's address without a message: the client library's result.
int StartQvtAtProfileAddress();

// The serial number of the document whose line the standing connection is (the operator connected it
// and nobody closed it on purpose); 0 when none.
std::intptr_t LineOwner();
void SetLineOwner(std::intptr_t serial);

// Shows the operator a wait for the inspection system's reply that lasts, through the UI services,
// and lets the operator abandon it (the connection closes).
void InstallQvtWaitHook();

// Makes the region fetches of sensor image processing connect through ConnectQvt.
void InstallRegionFetchConnect();

// The client library's notify function: scan started, scan complete and connection lost become posted
// messages that carry user. Runs on the library's receive thread; touches no document data.
void QvtNotifyCallback(int event, std::intptr_t user);
