# Test helpers for the cloud tests: a test CA made now with openssl and trusted only inside the
# current Wine prefix, and the local HTTPS stand-in for the web service (loopback only).
# Needs scripts/lib/wine.sh sourced first.

CLOUD_TEST_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# cloud_make_certs DIR: DIR/ca.pem + DIR/server.pem/.key signed by it, and DIR/rogue-ca.pem +
# DIR/rogue.pem/.key from a CA that nobody trusts. Both server certificates name "localhost".
cloud_make_certs() {
  local d=$1 name
  for name in ca rogue-ca; do
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tovrin test $name" \
      -keyout "$d/$name.key" -out "$d/$name.pem" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign >/dev/null 2>&1 || return 1
  done
  printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$d/server.ext"
  for name in server rogue; do
    local ca=ca
    [ "$name" = rogue ] && ca=rogue-ca
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$d/$name.key" -out "$d/$name.csr" >/dev/null 2>&1 || return 1
    openssl x509 -req -in "$d/$name.csr" -CA "$d/$ca.pem" -CAkey "$d/$ca.key" -CAcreateserial -days 2 \
      -extfile "$d/server.ext" -out "$d/$name.pem" >/dev/null 2>&1 || return 1
  done
}

# cloud_trust_ca PEM: adds the certificate to the current prefix's user Root store.
cloud_trust_ca() {
  local pem=$1 reg
  reg=$(dirname "$pem")/trust.reg
  python3 - "$pem" "$reg" <<'PY' || return 1
import hashlib, ssl, sys
der = ssl.PEM_cert_to_DER_cert(open(sys.argv[1]).read())
sha1 = hashlib.sha1(der).hexdigest().upper()
blob = bytes([0x20, 0, 0, 0, 1, 0, 0, 0]) + len(der).to_bytes(4, "little") + der
with open(sys.argv[2], "w") as f:
    f.write("Windows Registry Editor Version 5.00\n\n")
    f.write(f"[HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\{sha1}]\n")
    f.write('"Blob"=hex:' + ",".join(f"{b:02x}" for b in blob) + "\n")
PY
  DISPLAY= "$WINE" reg import "$(tovrin_winpath "$reg")" >/dev/null 2>&1 || return 1
  "$WINESERVER" -w
}

# cloud_start_service CONTROL_DIR CERT_DIR: starts the stand-in; exports CLOUD_PORT (trusted
# certificate), CLOUD_ROGUE_PORT (untrusted one) and CLOUD_STALL_PORT (accepts, never answers).
cloud_start_service() {
  local control=$1 certs=$2 i
  rm -f "$control/ports"
  tovrin_spawn python3 "$CLOUD_TEST_DIR/https_service.py" --control "$control" \
    --listen "$certs/server.pem" "$certs/server.key" --listen "$certs/rogue.pem" "$certs/rogue.key" --stall
  for i in $(seq 100); do [ -f "$control/ports" ] && break; sleep 0.1; done
  [ -f "$control/ports" ] || { echo "test service did not start" >&2; return 1; }
  CLOUD_PORT=$(sed -n 1p "$control/ports")
  CLOUD_ROGUE_PORT=$(sed -n 2p "$control/ports")
  CLOUD_STALL_PORT=$(sed -n 3p "$control/ports")
  export CLOUD_PORT CLOUD_ROGUE_PORT CLOUD_STALL_PORT
}

# Points Tovrin of the current prefix at the stand-in.
cloud_use_service() {
  DISPLAY= "$WINE" reg add 'HKCU\Software\Tovrin' /v ServiceHost /d localhost /f >/dev/null 2>&1
  DISPLAY= "$WINE" reg add 'HKCU\Software\Tovrin' /v ServicePort /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
