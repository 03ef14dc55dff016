#!/bin/sh
# Makes, in folder $1, a throwaway certificate authority (ca.pem) and a code-signing certificate
# it issued, with its key, as a PKCS#12 file (signer.p12) whose password is in password.txt: what
# a vendor's certificate looks like to scripts/package.sh. Valid for two days.
set -eu
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
openssl rand -hex 16 > password.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Veltrisca test authority" \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
  -subj "/CN=Veltrisca test vendor" 2>/dev/null
printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=codeSigning" > signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile signer.ext -out signer.pem 2>/dev/null
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem \
  -passout file:password.txt -out signer.p12
