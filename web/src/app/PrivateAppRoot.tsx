// The private application: the shell inside its fixed chain of gates, outermost first.
// Each gate shows the next element only once its own condition is met. This module and the
// private application's style sheet are loaded on demand by the page root.
import { memo } from 'react';
import '../styles/app.css';
import { DesktopEntryChooser } from '../account/company/DesktopEntryChooser';
import { CloudWorkspaceGate } from '../account/cloud/CloudWorkspaceGate';
import { ServiceTermsGate } from '../account/legal/ServiceTermsGate';
import { FirstBusinessGate } from '../account/businesses/FirstBusinessGate';
import { ProtectedBackupsRoot } from '../backup/ProtectedBackupsRoot';
import { ScreenErrorBoundary } from '../shell/chrome/ScreenErrorBoundary';
import { AppShell } from './AppShell';
import { register_shared_inventory_service } from '../commerce/inventory_mode';
import { hosted_inventory_service } from '../account/cloud/hosted_inventory_service';

// In web mode, signed in, stock is the hosted service's; elsewhere the service answers local mode.
register_shared_inventory_service(hosted_inventory_service);

// The wrapper element lays out nothing (`display: contents`); it marks where the private
// application is mounted.
export function PrivateAppRoot() {
  return (
    <div className="private-app">
      <DesktopEntryChooser>
        <CloudWorkspaceGate>
          <ServiceTermsGate>
            <FirstBusinessGate>
              <ProtectedBackupsRoot>
                <ScreenErrorBoundary>
                  <AppShell />
                </ScreenErrorBoundary>
              </ProtectedBackupsRoot>
            </FirstBusinessGate>
          </ServiceTermsGate>
        </CloudWorkspaceGate>
      </DesktopEntryChooser>
    </div>
  );
}

// Kept as it is when the page root draws again for a new address: the shell follows the address
// itself, so that leaving a page does not draw that page again first.
export default memo(PrivateAppRoot);
