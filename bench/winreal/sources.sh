# SPDX-License-Identifier: ISC
# Shared by bench/winreal/run and bench/winboot/run: fetches Debian 12's
# sources of zam-plugins and dpf-plugins and cross-builds their plug-ins
# without an editor. Sourced, with `work` (the work folder) and `jobs` set;
# sets zamdir, dpfdir and framework, and gives add() and build_added().
apt_opts=()
mkdir -p "$work/src"

fetch() {
    local pkg=$1 lists=$work/apt
    ls "$work/src/${pkg}"_*.orig.tar.* >/dev/null 2>&1 && return
    if ! apt-get source --download-only --print-uris "$pkg" >/dev/null 2>&1; then
        mkdir -p "$lists/lists/partial"
        echo 'deb-src http://deb.debian.org/debian bookworm main' >"$lists/sources.list"
        apt_opts=(-o "Dir::Etc::SourceList=$lists/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$lists/lists" -o "Dir::Cache=$lists/cache")
        ls "$lists/lists/"*Sources* >/dev/null 2>&1 || apt-get "${apt_opts[@]}" update >&2
    fi
    # The orig tarball is what is built; a missing Debian diff is said, not fatal.
    (cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "$pkg" >&2) ||
        echo "apt-get source $pkg: not all files fetched; building the upstream tarball" >&2
    ls "$work/src/${pkg}"_*.orig.tar.* >/dev/null 2>&1 || { echo "no source of $pkg fetched" >&2; exit 1; }
}

unpack() {
    local pkg=$1 dir
    dir=$(find "$work/src" -maxdepth 1 -type d -name "$pkg-*" | head -1)
    if [ -z "$dir" ]; then
        local dsc
        dsc=$(ls "$work/src/${pkg}"_*.dsc 2>/dev/null | head -1)
        if [ -n "$dsc" ] && ls "$work/src/${pkg}"_*.debian.tar.* >/dev/null 2>&1 && command -v dpkg-source >/dev/null; then
            (cd "$work/src" && dpkg-source -x "$dsc" >&2)
        else
            tar -C "$work/src" -xf "$(ls "$work/src/${pkg}"_*.orig.tar.* | head -1)"
        fi
        dir=$(find "$work/src" -maxdepth 1 -type d -name "$pkg-*" | head -1)
    fi
    echo "$dir"
}

fetch zam-plugins
fetch dpf-plugins
zamdir=$(unpack zam-plugins)
dpfdir=$(unpack dpf-plugins)
# zam-plugins is built against dpf-source, which Debian builds from dpf-plugins.
framework=$dpfdir/dpf
echo "sources: $zamdir, $dpfdir" >&2

# One compile line per plug-in, format and word size; skipped when built.
# DGL_OPENGL without HAVE_OPENGL turns the framework's editor off.
compiles=$work/compiles
: >"$compiles"
add() { # add <plug-in dir> <name> <format> <bits> <output> [compiler flags]
    local dir=$1 name=$2 format=$3 bits=$4 out=$5 flags=${6:-} cxx target def
    [ -s "$out" ] && return
    case $format in
    vst2) target=VST2 def=vst2.def ;;
    vst3) target=VST3 def=vst3.def ;;
    clap) target=CLAP def=clap.def ;;
    esac
    local windows="-mstackrealign '$framework/utils/symbols/$def' -static -static-libgcc -static-libstdc++"
    case $bits in
    64) cxx=x86_64-w64-mingw32-g++ ;;
    32) cxx=i686-w64-mingw32-g++ ;;
    linux) cxx=g++ windows="-fPIC" ;;
    esac
    local sources
    sources=$(sed -n '/^FILES_DSP/,/^$/p' "$dir/Makefile" | tr -d '\\' | tr ' \t' '\n\n' | grep '\.cpp$' | sed "s|^|$dir/|" | tr '\n' ' ')
    echo "mkdir -p '$(dirname "$out")' && nice $cxx -std=gnu++11 -O2 -DNDEBUG -D__STDC_FORMAT_MACROS=1 -D__USE_MINGW_ANSI_STDIO=1 -DDGL_OPENGL -DDISTRHO_PLUGIN_TARGET_$target -I'$dir' $flags -I'$framework/distrho' -I'$framework/dgl' $sources '$framework/distrho/DistrhoPluginMain.cpp' $windows -shared -lpthread -w -o '$out'" >>"$compiles"
}
# Builds what add() asked for, `jobs` at a time.
build_added() {
    if [ -s "$compiles" ]; then
        echo "building $(wc -l <"$compiles") plug-in binaries, $jobs at a time" >&2
        start=$(date +%s)
        tr '\n' '\0' <"$compiles" | xargs -0 -P "$jobs" -I{} sh -c '{}' || { echo "a Windows build failed" >&2; exit 1; }
        echo "built in $(($(date +%s) - start)) s" >&2
    fi
}
