// Input of soapcpp2 for the process-wide SOAP environment: the fault and
// header serializers the runtime calls, with the fault detail types of the
// services the core talks to.
#import "vardo_fault.h"
