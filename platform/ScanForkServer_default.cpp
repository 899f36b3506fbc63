/*
 * Answers each start with noServer and hands the launch arguments back unchanged, so callers need
 * no platform check of their own.
 */
#include "platform/ScanForkServer.h"

// Without fork, every scan child is started as a program.

MainArguments startScanForkServer (MainArguments arguments, bool)
{
    return arguments;
}

std::string takeScanForkServerNotice()
{
    return {};
}

ForkedScanChild::StartOutcome ForkedScanChild::start (const std::vector<std::string>&, int, int,
                                                      std::unique_ptr<ForkedScanChild>&)
{
    // The child pointer stays as the caller passed it; only the outcome may be relied on.
    return StartOutcome::noServer;
}

ForkedScanChild::~ForkedScanChild() = default;

ForkedScanChild::Report ForkedScanChild::readReport()
{
    return Report::lost;
}

bool ForkedScanChild::send (char)
{
    return false;
}

void ForkedScanChild::askToEnd() {}

void ForkedScanChild::kill() {}
