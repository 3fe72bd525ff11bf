# Sourced by the scripts that run Windows programs under wine:  . scripts/wine-env.sh FOLDER
# Sets wine and wineserver (the programs), wine_locale, and exports WINEDEBUG,
# WINEDLLOVERRIDES and LOCPATH; FOLDER keeps the built locale between runs.

# Debian 12's wine64 package has no /usr/bin/wine; the wine package adds it.
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer

# Wine names Unix files in the C library's character set, so it must be UTF-8 for Chinese
# names. zh_CN gives Windows code page 936, as on the program's users' systems; glibc has
# that locale only when built from Debian's sources (package locales), so build it here.
wine_locale=C.UTF-8
if [ -f /usr/share/i18n/locales/zh_CN ] && command -v localedef >/dev/null; then
  [ -d "$1/locale/zh_CN.UTF-8" ] ||
    { mkdir -p "$1/locale" && localedef -i zh_CN -f UTF-8 "$1/locale/zh_CN.UTF-8"; }
  export LOCPATH
  LOCPATH="$(cd "$1/locale" && pwd)"
  wine_locale=zh_CN.UTF-8
else
  echo "no zh_CN locale sources (Debian package locales): code page 1252" >&2
fi
