#pragma once
// The result codes of the remote-signing service, as its client reports them,
// and their Polish texts.
#include <map>

namespace tolvoConnector {

// The service's return code; any int value may arrive from the service.
enum ServerReturnCodes : int {};

// The texts of the service's codes (UTF-8); a code without a row is shown as
// its number.
extern const std::map<ServerReturnCodes, const char*> errorCodesMap;

}  // namespace tolvoConnector
