// Launcher of the remote-seal service double (tests/soap/vardo_seal_server,
// whose source lists what it answers for which session identifier): starts
// it on 127.0.0.1 in a scratch directory, waits for its port and stops it at
// the end, also when the test fails.
#pragma once

#include <string>
#include <vector>

#include "suite_cli.h"
#include "src/src/tests/tls/tls_peer.h"

#ifdef VARDO_SEAL_SERVER

class VardoSealServer {
public:
    // `options`: the server's own (--tls KEYFILE, --key RSAKEY, --ns URI,
    // --count N). port is 0 when the server did not start.
    explicit VardoSealServer(std::vector<std::string> options = {})
        : log(dir.file("vardo-seal-server.out"))
    {
        std::vector<std::string> argv = {VARDO_SEAL_SERVER};
        argv.insert(argv.end(), options.begin(), options.end());
        process = std::make_unique<tlspeer::Process>(argv, log);
        const std::string line = tlspeer::waitForLine(log, "PORT ", 10000);
        if (!line.empty())
            port = std::stoi(line.substr(line.find("PORT ") + 5));
    }
    ~VardoSealServer() { process->stop(); }

    std::string url(const std::string& scheme = "http", const std::string& host = "127.0.0.1") const
    {
        return scheme + "://" + host + ":" + std::to_string(port) + "/signService";
    }
    // The REQUEST lines the server printed so far.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> out;
        std::ifstream f(log);
        std::string line;
        while (std::getline(f, line))
            if (line.compare(0, 8, "REQUEST ") == 0)
                out.push_back(line);
        return out;
    }

    suitetest::ScratchDir dir;
    std::string log;
    std::unique_ptr<tlspeer::Process> process;
    int port = 0;
};

#endif
