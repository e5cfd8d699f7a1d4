#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
set -euo pipefail
packages=(
  cmake ninja-build ccache mold g++ make python3 python3-jsonschema
  nlohmann-json3-dev libfmt-dev libutf8proc-dev libre2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev
  libboost1.81-dev libboost-url1.81-dev libssl-dev libcurl4-openssl-dev libarchive-dev chromium ffmpeg
  libjpeg62-turbo-dev libpng-dev libstb-dev libpugixml-dev libxml2-utils
  libfreetype-dev libharfbuzz-dev libharfbuzz-bin libicu-dev woff2 fonttools
  fonts-inter fonts-bebas-neue fonts-jetbrains-mono fonts-dejavu-core
  fonts-hosny-amiri fonts-lohit-deva python3-numpy python3-pil python3-pyopencolorio
  libfftw3-dev libeigen3-dev sox bubblewrap
  python3-pocketsphinx pocketsphinx-en-us espeak-ng
  glslc spirv-tools libvulkan-dev mesa-vulkan-drivers
  libgtk-3-dev libwebkit2gtk-4.1-dev gstreamer1.0-libav libbrotli-dev xvfb xauth xdotool
  libsecret-1-dev gnome-keyring dbus-daemon
  libnotify-dev libayatana-appindicator3-dev libsodium-dev minisign
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
