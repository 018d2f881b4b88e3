#pragma once
// The result codes of the remote-signing service, as its client reports them.
namespace tolvoConnector {

// The service's return code; any int value may arrive from the service.
enum ServerReturnCodes : int {};

}  // namespace tolvoConnector
