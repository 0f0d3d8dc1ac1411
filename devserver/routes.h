/*
 * Declares the functions that put each route family's endpoints on a server.
 */
#pragma once

namespace httplib {
class Server;
}

namespace veltora::devserver {

// These types are used here only by reference, so forward declarations are enough and includers
// are spared httplib and the state headers; a source file that uses their members includes them
// itself.
class DevState;
class FaultInjector;

// Each family of the service registers its own routes.
void registerAccountRoutes(httplib::Server& server, DevState& state);
void registerSecurityRoutes(httplib::Server& server, DevState& state);
void registerRegistrationRoutes(httplib::Server& server, DevState& state);
void registerCommunityRoutes(httplib::Server& server, DevState& state);
void registerWebsiteRoutes(httplib::Server& server, DevState& state);
void registerGuideRoutes(httplib::Server& server);
void registerTurnstileRoutes(httplib::Server& server, DevState& state);
void registerStaticAssets(httplib::Server& server);
void registerDevRoutes(httplib::Server& server, DevState& state, FaultInjector& faults);

}  // namespace veltora::devserver
