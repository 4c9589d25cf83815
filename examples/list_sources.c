/* Lists the ZAV sources on the network with the find library: a finder with
   the default settings, woken by its update event, prints the list each time
   it changes.

     list_sources [SECONDS [NAME]]

   Runs SECONDS (default 5). With NAME it ends as soon as a source whose name
   holds NAME is listed (exit 0), or after SECONDS without one (exit 1).
   Build (PREFIX is where the tree was installed):
     export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
     cc list_sources.c $(pkg-config --cflags --libs Zurudezave.ZAV.Find.x64) -Wl,-rpath,$PREFIX/lib -o list_sources
 */
#define _POSIX_C_SOURCE 200809L
#include <zav_find.h>

#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    const char* wanted = argc > 2 ? argv[2] : NULL;

    /* Null settings: the groups, addresses and discovery servers of the
       configuration. The finder starts listening at once. */
    ZAV_find_instance finder = ZAV_find_create(NULL);
    if (!finder) {
        fprintf(stderr, "list_sources: no finder\n");
        return 2;
    }
    const ZAV_find_update_event* update = ZAV_find_get_update_HANDLE(finder);

    int found = 0;
    const long long end = now_ms() + seconds * 1000LL;
    for (long long left; !found && (left = end - now_ms()) > 0;) {
        struct pollfd p = {update->fd, POLLIN, 0};
        if (poll(&p, 1, (int)left) <= 0) continue;
        uint64_t set;
        if (read(update->fd, &set, sizeof set) != (ssize_t)sizeof set) continue; /* taken: the event is clear again */

        uint32_t count = 0;
        const ZAV_source* sources = ZAV_find_get_sources(finder, &count);
        printf("%u source%s\n", count, count == 1 ? "" : "s");
        for (uint32_t i = 0; i < count; ++i) {
            printf("  %s\t%s\n", sources[i].name, sources[i].address);
            if (wanted && strstr(sources[i].name, wanted)) found = 1;
        }
        fflush(stdout);
        ZAV_find_free_sources(finder, sources);
    }
    ZAV_find_destroy(finder);
    return wanted && !found ? 1 : 0;
}
