#!/usr/bin/env bash
# The built package as a user gets it: unpacked into a scratch directory (never
# installed), started twice headless with a fresh XDG_DATA_HOME. The first start
# must make the per-user catalog from the demo and load it; the second must
# load it again without overwriting anything.
#   tools/packagetest.sh build-package/foldarium_<version>_<arch>.deb
set -euo pipefail
deb=${1:?usage: tools/packagetest.sh PACKAGE.deb}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "packagetest: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$scratch/root"
exe=$scratch/root/usr/bin/foldarium
demo=$scratch/root/usr/share/foldarium/demo
data=$scratch/data
user=$data/foldarium
mkdir -p "$data" "$scratch/home"
[ -x "$exe" ] || fail "no executable in the package"
[ -f "$demo/bookcase.ini" ] || fail "no demo catalog in the package"
# The built-in SMB client's worker, where the program looks for it; the
# program itself does not load Samba's library.
[ -x "$scratch/root/usr/libexec/foldarium/foldarium-smb" ] || fail "no SMB worker in the package"
! ldd "$exe" | grep -q libsmbclient || fail "the program links Samba's client library"
# The extraction worker is where the program looks for it, reads a document,
# and the program itself links none of the format libraries.
worker=$scratch/root/usr/libexec/foldarium/foldarium-extract
[ -x "$worker" ] || fail "no extraction worker in the package"
printf 'Договір з ТОВ Ромашка\n' | iconv -f utf-8 -t cp1251 >"$scratch/dohovir.txt"
"$worker" "$scratch/dohovir.txt" | grep -q 'ТОВ Ромашка' || fail "the worker does not read a document"
if objdump -p "$exe" | grep -E 'NEEDED.*(poppler|libzip|uchardet)'; then
    fail "the program links a format library"
fi

version=$(dpkg-deb -f "$deb" Version)
[ "$("$exe" --version)" = "foldarium $version" ] || fail "--version does not say $version"
"$exe" --help | grep -q '^Usage: foldarium' || fail "--help shows no usage"
[ "$("$exe" -v)" = "foldarium $version" ] || fail "-v does not say $version"
"$exe" -h | grep -q '^Usage: foldarium' || fail "-h shows no usage"
# An unknown option, without a display: the usage on stderr and exit status 2.
set +e
env -i PATH="$PATH" "$exe" --bogus >"$scratch/out" 2>"$scratch/err"
code=$?
set -e
[ "$code" = 2 ] || fail "an unknown option exits with $code, not 2"
[ ! -s "$scratch/out" ] && grep -q '^Usage: foldarium' "$scratch/err" ||
    fail "an unknown option does not show the usage on stderr"

start() {
    env -i PATH="$PATH" HOME="$scratch/home" XDG_DATA_HOME="$data" QT_QPA_PLATFORM=offscreen \
        SDL_AUDIODRIVER=dummy FOLDARIUM_TEST_QUIT_AFTER_LOAD=1 timeout 60 "$exe" ||
        fail "the program failed ($?)"
}
# A start with another data directory; its status and output are the caller's.
startwith() { # XDG_DATA_HOME
    env -i PATH="$PATH" HOME="$scratch/home" XDG_DATA_HOME="$1" QT_QPA_PLATFORM=offscreen \
        SDL_AUDIODRIVER=dummy FOLDARIUM_TEST_QUIT_AFTER_LOAD=1 timeout 60 "$exe"
}
# A cabinet's description as the snapshot holds it: cp1251, at the line start.
insnapshot() {
    LC_ALL=C grep -q "^$(printf '%s' "$1" | iconv -f utf-8 -t cp1251)" "$user/treelook.dat"
}

start
[ -d "$user" ] || fail "no per-user catalog made in $user"
diff -r "$demo" "$user" -x treelook.dat >/dev/null || fail "the per-user catalog differs from the demo"
[ -s "$user/treelook.dat" ] || fail "the catalog did not load: no treelook.dat"
insnapshot 'Бухгалтерія' || fail "the snapshot does not show the demo's cabinets"
[ ! -e "$scratch/root/usr/bin/treelook.dat" ] || fail "the program wrote beside the installed executable"
[ -z "$(find "$data" -name '.*')" ] || fail "a hidden temporary was left behind"

# The user's own changes survive the next start, and are what it loads.
printf '[Mine]\r\nDescription=%s\r\nPath=mine\\\r\n' "$(printf 'Моя шафа' | iconv -f utf-8 -t cp1251)" \
    >>"$user/bookcase.ini"
echo mine >"$user/note.txt"
cp "$user/bookcase.ini" "$scratch/bookcase.before"
start
cmp -s "$user/bookcase.ini" "$scratch/bookcase.before" || fail "the second start changed bookcase.ini"
[ -f "$user/note.txt" ] || fail "the second start removed a user's file"
insnapshot 'Моя шафа' || fail "the second start did not load the user's catalog"

# Two first starts at the same moment, with none of XDG_DATA_HOME there yet.
race=$scratch/race/local/share
for i in 1 2 3 4 5; do
    rm -rf "$scratch/race"
    startwith "$race" & first=$!
    startwith "$race" & second=$!
    wait "$first" || fail "the first of two first starts failed"
    wait "$second" || fail "the second of two first starts failed"
    diff -r "$demo" "$race/foldarium" -x treelook.dat >/dev/null || fail "racing starts made a wrong catalog"
    [ -z "$(find "$scratch/race" -name '.*')" ] || fail "racing starts left a hidden copy"
done

# What a killed first start left beside the catalog goes with the next start.
killed=$scratch/killed
mkdir -p "$killed/.foldarium.tmp-0123456789abcdef/cab"
echo half >"$killed/.foldarium.tmp-0123456789abcdef/bookcase.ini"
startwith "$killed" || fail "the start after a killed one failed"
[ ! -e "$killed/.foldarium.tmp-0123456789abcdef" ] || fail "a killed start's copy was left"
[ -f "$killed/foldarium/bookcase.ini" ] || fail "the start after a killed one made no catalog"
# Also when another start made the catalog meanwhile.
mkdir -p "$killed/.foldarium.tmp-00000000deadbeef/midi"
startwith "$killed" || fail "the start beside a killed one's copy failed"
[ ! -e "$killed/.foldarium.tmp-00000000deadbeef" ] || fail "a killed start's copy beside the catalog was left"

# A link to nothing where the catalog goes is named for what it is.
mkdir "$scratch/dangling"
ln -s "$scratch/dangling/gone" "$scratch/dangling/foldarium"
if said=$(startwith "$scratch/dangling" 2>&1); then fail "started over a dangling link"; fi
grep -q "символьне посилання" <<<"$said" || fail "a dangling link was not named: $said"
echo "packagetest: $deb passed"
