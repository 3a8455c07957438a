#pragma once

// The event loop's hooks for the rest of the layer (defined in eventloop.cpp).

#include <exception>
#include <string>

namespace platform::detail {

// The text of the message that reports an exception nobody handled.
std::string UnhandledExceptionText(std::exception_ptr e);

// How many program calls made through Dispatch are on the stack of the event loop's thread.
int DispatchDepth();

// Opens the queue of posted work once the Qt application exists (the runtime starts), and
// closes it before the application goes: work posted after that is dropped.
void OpenPostedWork();
void ClosePostedWork();

}  // namespace platform::detail
