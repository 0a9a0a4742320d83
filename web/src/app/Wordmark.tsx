/** The logo and the product name, at the top of the sidebar and of the mobile header. */
export function Wordmark() {
  return (
    <div className="wordmark">
      <img src="/ostrabel-logo.webp" alt="" width={110} height={72} />
      <span className="wordmark-name">Ostrabel</span>
    </div>
  );
}
