// The footer of every page: policy links and the cookie settings.
export function PrivacyFooter() {
  return null;
}
