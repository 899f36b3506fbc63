#include "platform/InheritedProcessState.h"

#include <csignal>

void resetInheritedProcessState()
{
    sigset_t none;
    sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);

    // Ignoring SIGCHLD is no stop request: it only takes the children's ends away from us.
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    ::sigaction (SIGCHLD, &defaultAction, nullptr);
}
