# The files below the prefix that an install of Tesmira must hold, one a line; sourced by the
# install and package checks. The texts are listed from the source tree by the callers.
tesmira_expected_files() {
  local id=org.tesmira.Tesmira
  echo bin/tesmira
  echo bin/tesmira-calc
  echo libexec/tesmira/tesmira-menu
  echo share/applications/$id.desktop
  echo share/metainfo/$id.metainfo.xml
  local size
  for size in 16 24 32 48 256; do echo "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
  echo share/icons/hicolor/scalable/apps/$id.svg
  echo share/man/man1/tesmira.1.gz
  echo share/man/man1/tesmira-calc.1.gz
  echo share/doc/tesmira/README.md
  echo share/doc/tesmira/copyright
  echo share/doc/tesmira/changelog.gz
  echo share/tesmira/texts/uvodTesmira.txt
  echo share/tesmira/texts/en/uvodTesmira.txt
}
