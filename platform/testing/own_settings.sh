# Sourced by the shell tests. own_settings DIR points the libraries' settings,
# for the test and every program it starts, at DIR: empty configuration and
# plugin files there are read instead of /etc/zav's, and the registry store
# reads and writes there instead of /etc/zav/registry and the user's home. A
# site's settings then change nothing a test sees, and the intra codec's
# processor setting, which it writes on first use, stays out of the home.
own_settings() {
  export ZAV_CONFIG_DIR=$1 ZAV_REGISTRY_DIR=$1
  mkdir -p "$1"
  echo '{}' > "$1/zav-config.v1.json"
  echo '{}' > "$1/zav-plugins.v1.json"
}
