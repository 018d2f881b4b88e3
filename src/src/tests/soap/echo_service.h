// A small SOAP service for the transport's tests: it echoes a text, and
// answers with a text of a given length (larger than the runtime's buffer
// when asked).
//gsoap ns service name: echo
//gsoap ns service namespace: urn:suite-soap-echo
//gsoap ns service location: http://localhost/echo
//gsoap ns schema namespace: urn:suite-soap-echo
int ns__echo(std::string text, std::string* result);
int ns__blob(int size, std::string* result);
