// The application object: its title, the standard exception display, and the
// guard through which every event handler runs so that no exception ever
// crosses a Qt frame.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace Application {

// The program file's name without folder and extension, the first letter in
// upper case and every later one in lower case ("kalvir" gives "Kalvir").
QString Title();

// The text the standard display shows: the message, with a full stop appended
// when its last character sorts after ".".
QString ExceptionText(const std::string& message);

// The standard exception display: an error box captioned with Title().
void ShowException(const std::string& message);

// Runs a handler; an exception it raises ends it and is shown with the
// standard display, after which the event loop goes on. False when the
// handler ended on an exception.
bool Guarded(const std::function<void()>& handler);

// Gives the memory that the allocator keeps after pictures were released
// back to the system (glibc holds freed heap memory in the process).
void ReturnFreedMemory();

// Connects a signal to a handler that runs guarded.
template <typename Sender, typename Signal>
void Connect(Sender* sender, Signal signal, std::function<void()> handler) {
    QObject::connect(sender, signal, sender, [h = std::move(handler)] { Guarded(h); });
}

} // namespace Application
