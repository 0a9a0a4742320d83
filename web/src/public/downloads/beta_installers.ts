// The unsigned Windows beta that approved pilot customers may install while signed releases are
// prepared: its two files on the public site, with the checksums the build computed.
import built from 'virtual:ostrabel/beta-installers';

export const BETA_VERSION = '0.3.0';
const BETA_FOLDER = `/downloads/beta/${BETA_VERSION}/`;
export const BETA_EXE = `Ostrabel-Beta-${BETA_VERSION}-Windows-Setup.exe`;
export const BETA_MSI = `Ostrabel-Beta-${BETA_VERSION}-Windows.msi`;

export interface BetaInstaller {
  name: string;
  href: string;
  sha256: string;
}

function installer(name: string): BetaInstaller {
  const file = built.find((candidate) => candidate.name === name);
  if (!file) throw new Error(`The beta installer ${name} is missing from this build.`);
  return { name, href: BETA_FOLDER + name, sha256: file.sha256 };
}

export const beta_exe = installer(BETA_EXE);
export const beta_msi = installer(BETA_MSI);
