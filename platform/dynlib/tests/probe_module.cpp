// A module that the loading tests find by its system name.
extern "C" __attribute__((visibility("default"))) int zav_probe_value()
{
    return ZAV_PROBE_VALUE;
}
