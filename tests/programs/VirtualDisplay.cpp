/*
 * Starts an Xvfb server that picks its own display, connects to it with xcb and keeps the root
 * window of the screen the display name selects. ShownWindows and Close act through that
 * connection the way a window manager would: one lists the root's mapped top-level children with
 * their WM_NAME, the other sends the WM_DELETE_WINDOW client message. Every query needs the
 * constructor to have reached its end, because FConnection is set last and stays null on any
 * failure, which is what Started() reports. The destructor closes the connection before it stops
 * the server.
 */
#include "VirtualDisplay.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Bounds both the wait for the server's first line and, in the destructor, the wait for it to end
// before it is killed.
constexpr int ServerStartMilliseconds = 20000;

// An xcb reply, freed as xcb asks.
template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;
// A null answer from a failed request becomes an empty TReply, so each caller tests it before
// reading a field.
template <typename T> TReply<T> Reply(T* Answer)
{
    return TReply<T>(Answer, &std::free);
}

} // namespace

TVirtualDisplay::TVirtualDisplay()
{
    // The server picks a free display and tells its number on the descriptor given.
    FServer.start(LABELCUT_XVFB, { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24" });
    // On any early return FConnection stays null, so Started() is false and ShownWindows and Close
    // do nothing.
    if (!FServer.waitForStarted(ServerStartMilliseconds))
        return;
    // Waits until a whole line has arrived, since the number may come in pieces; if a wait times
    // out first, readLine gives nothing and the empty check below ends the constructor.
    while (!FServer.canReadLine() && FServer.waitForReadyRead(ServerStartMilliseconds)) { }
    const QString Number = QString::fromLatin1(FServer.readLine()).trimmed();
    if (Number.isEmpty())
        return;
    // A server that writes "3" gives the name ":3".
    FName = ":" + Number;
    int Screen = 0;
    // Screen receives the screen number from the name, 0 for a name like ":3".
    xcb_connection_t* Connection = xcb_connect(FName.toLatin1().constData(), &Screen);
    // xcb_connect returns a connection object even when it fails, so it is disconnected here as
    // well.
    if (xcb_connection_has_error(Connection)) {
        xcb_disconnect(Connection);
        return;
    }
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    // Steps the iterator forward to the screen xcb_connect chose.
    for (int i = 0; i < Screen; ++i)
        xcb_screen_next(&Screens);
    FRoot = Screens.data->root;
    // Set only after the root is known, so Started() never reports a connection without a root.
    FConnection = Connection;
}

TVirtualDisplay::~TVirtualDisplay()
{
    if (FConnection)
        xcb_disconnect(FConnection);
    // A server that never started or has already ended is not terminated again.
    if (FServer.state() == QProcess::NotRunning)
        return;
    FServer.terminate();
    if (!FServer.waitForFinished(ServerStartMilliseconds))
        FServer.kill();
}

uint32_t TVirtualDisplay::Atom(const char* Name) const
{
    // With only_if_exists at 0 the atom is created when missing; a failed reply gives
    // XCB_ATOM_NONE.
    const auto Answer =
        Reply(xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, std::strlen(Name), Name), nullptr));
    return Answer ? Answer->atom : uint32_t(XCB_ATOM_NONE);
}

std::string TVirtualDisplay::Title(uint32_t Window) const
{
    // Asks for up to 1024 32-bit units of WM_NAME of any type, so a title longer than 4096 bytes
    // comes back cut.
    const auto Answer = Reply(xcb_get_property_reply(FConnection,
        xcb_get_property(FConnection, 0, Window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!Answer)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(Answer.get())),
        size_t(xcb_get_property_value_length(Answer.get())));
}

std::vector<TVirtualDisplay::TWindow> TVirtualDisplay::ShownWindows() const
{
    std::vector<TWindow> Shown;
    if (!FConnection)
        return Shown;
    // Only the root's direct children are examined, so windows nested inside them never appear.
    const auto Tree = Reply(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr));
    if (!Tree)
        return Shown;
    const xcb_window_t* Children = xcb_query_tree_children(Tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(Tree.get()); ++i) {
        const auto Attributes = Reply(
            xcb_get_window_attributes_reply(FConnection, xcb_get_window_attributes(FConnection, Children[i]), nullptr));
        // Unmapped windows and override-redirect windows are left out; a failed attributes request
        // skips the window too.
        if (Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE && !Attributes->override_redirect)
            Shown.push_back({ Children[i], Title(Children[i]) });
    }
    return Shown;
}

void TVirtualDisplay::Close(uint32_t Window) const
{
    if (!FConnection)
        return;
    // Zero-initialised, so the sequence number and the unused data words are 0.
    xcb_client_message_event_t Event {};
    Event.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the receiver read the data as five 32-bit words: the protocol atom, then the
    // time.
    Event.format = 32;
    Event.window = Window;
    Event.type = Atom("WM_PROTOCOLS");
    Event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    Event.data.data32[1] = XCB_CURRENT_TIME;
    // With no propagation and an empty event mask, X delivers the event to the client that created
    // the window.
    xcb_send_event(FConnection, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&Event));
    // Flushes because the request would otherwise wait in the output buffer until the next round
    // trip.
    xcb_flush(FConnection);
}
