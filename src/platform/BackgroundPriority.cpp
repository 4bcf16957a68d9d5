#include "platform/BackgroundPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void runAtBackgroundPriority() {
    // On Linux a nice value belongs to the thread named by its id, not to the process.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}
