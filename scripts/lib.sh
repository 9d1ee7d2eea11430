# Shared by the scripts: the repository root and a configured build folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${QUILLORY_JOBS:-$(nproc)}

# configure FOLDER [cmake args...]: configures build folder FOLDER under the root once, or again when
# the arguments change.
configure() {
  local dir="$root/$1"
  shift
  local args="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.quillory-args" 2>/dev/null)" != "$args" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    echo "$args" > "$dir/.quillory-args"
  fi
}
