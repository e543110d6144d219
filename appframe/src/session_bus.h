// The session bus address as the web processes' sandbox meets it. The sandbox binds the
// directory of a unix socket path named in the address into the web process's view; when
// that directory is missing the launch fails and the UI process dies before any page loads.
// A bus that cannot be reached that way is of no use to anyone, so the address is settled
// at start-up, before GTK, WebKit or the Secret Service client read it.
#pragma once

#include <string>
#include <string_view>

namespace appframe::detail {

// `address` without the alternatives that name a unix socket path which does not exist
// ("unix:path=...", the value percent-unescaped). Every other alternative is kept as written,
// in its order. Empty when nothing is left.
std::string without_missing_sockets(std::string_view address);

// Stands in for a bus address that leads nowhere: no client can connect through it, and,
// unlike an unset address, it lets nothing start a bus of its own.
inline constexpr std::string_view kNoSessionBus = "disabled:";

// Rewrites DBUS_SESSION_BUS_ADDRESS when some of it names missing sockets; when nothing is
// left, sets kNoSessionBus and says on standard error that the session bus cannot be
// reached. Call before any other thread exists.
void settle_session_bus_address();

}  // namespace appframe::detail
